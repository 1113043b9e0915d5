# zb_add_upgrade_marker(TARGET NUMBER): puts "ZELVOBRIVO-UPGRADE-NUMBER=<NUMBER>" into the program's
# bytes. `brivoctl release` publishes a program only under the number it carries, and an installed
# program file tells which release it is.
function(zb_add_upgrade_marker target number)
  if(NOT number MATCHES "^[1-9][0-9]*$" OR number GREATER 2147483647)
    message(FATAL_ERROR "The upgrade number of ${target} must be a whole number from 1 up: ${number}")
  endif()
  set(ZB_MARKER_NUMBER ${number})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}UpgradeMarker.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/UpgradeMarker.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
