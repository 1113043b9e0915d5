# Turns the creation script into a C++ source, so the programs carry it inside the executable.
file(READ "${INPUT}" content)
string(FIND "${content}" ")zbsql\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.\nnamespace CreationScriptText {\nextern const char *const script;\nconst char *const script = R\"zbsql(${content})zbsql\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
