# Debian packages (scripts/package; only with -DZB_PACKAGING=ON, so the ordinary build and its tests
# are untouched):
#   zelvobrivo         the programs for stations and consoles, in /usr/lib/zelvobrivo, started
#                      through links in /usr/bin that give each user a program folder of their own
#   zelvobrivo-server  the database server's part: database folder, alias, database creation
# Both are built from one install tree split into the components "stations" and "server".

set(zb_libdir lib/zelvobrivo)
set(zb_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(zb_programs BrivoAdmin BrivoChecker ZelvoUtil brivoctl)
string(TOLOWER "${PROJECT_NAME}" zb_package)

# cpack installs only what is packaged; it need not build the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The changelog's newest entry must be the version being packaged.
file(STRINGS ${zb_packaging}/debian/changelog zb_changelog_head LIMIT_COUNT 1)
if(NOT zb_changelog_head MATCHES "^zelvobrivo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${zb_changelog_head}\"; "
                      "add an entry for version ${PROJECT_VERSION} first")
endif()

# --- stations and consoles -------------------------------------------------------------------

install(TARGETS ${zb_programs} RUNTIME DESTINATION ${zb_libdir} COMPONENT stations)
install(PROGRAMS ${zb_packaging}/zelvobrivo-launch DESTINATION ${zb_libdir} COMPONENT stations)
# Pictures and sounds are compiled into the programs. The console's about window reads its change
# history from the program folder: the launcher copies it there from the package's documents.
install(FILES ${PROJECT_SOURCE_DIR}/resources/brivoadmin.txt DESTINATION share/doc/${zb_package} COMPONENT stations)
# Lintian's notes that do not apply to these programs, each with its reason.
install(FILES ${zb_packaging}/debian/zelvobrivo.lintian-overrides
        DESTINATION share/lintian/overrides RENAME ${zb_package} COMPONENT stations)
# The guides for the school's IT.
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.en.md ${PROJECT_SOURCE_DIR}/docs/guide.ko.md
        DESTINATION share/doc/${zb_package} COMPONENT stations)

# /usr/bin/PROGRAM -> ../lib/zelvobrivo/zelvobrivo-launch, which picks the program by its name.
foreach(program IN LISTS zb_programs)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${zb_libdir}/zelvobrivo-launch \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)
  " COMPONENT stations)
endforeach()

install(FILES ${zb_packaging}/applications/zelvobrivo-admin.desktop
              ${zb_packaging}/applications/zelvobrivo-checker.desktop
              ${zb_packaging}/applications/zelvobrivo-util.desktop
        DESTINATION share/applications COMPONENT stations)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/logo.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME zelvobrivo.svg COMPONENT stations)

# The kiosk: the station as a systemd user service, and the autostart entry for desktops without
# a systemd graphical session (an example to copy into the kiosk user's ~/.config/autostart/).
if(EXISTS ${zb_packaging}/systemd/brivochecker.service)
  install(FILES ${zb_packaging}/systemd/brivochecker.service DESTINATION lib/systemd/user COMPONENT stations)
endif()
if(EXISTS ${zb_packaging}/autostart/brivochecker-kiosk.desktop)
  install(FILES ${zb_packaging}/autostart/brivochecker-kiosk.desktop
          DESTINATION share/doc/${zb_package}/examples COMPONENT stations)
endif()

# --- database server ----------------------------------------------------------------------------

# The creation script, for creating the database by hand through isql-fb -i.
install(FILES ${PROJECT_SOURCE_DIR}/sql/zelvobrivo.sql DESTINATION share/zelvobrivo-server COMPONENT server)
# The nightly verified backup: examples to copy into /etc/systemd/system/ and enable.
foreach(unit zelvobrivo-backup.service zelvobrivo-backup.timer)
  if(EXISTS ${zb_packaging}/systemd/${unit})
    install(FILES ${zb_packaging}/systemd/${unit} DESTINATION share/doc/zelvobrivo-server/examples COMPONENT server)
  endif()
endforeach()

# --- documents: copyright, the Debian change history and the manual pages ----------------------

# Compressed as Debian wants them (gzip -9n: no name, no time stamp) into packaging/`output` of
# the build folder, by the target zb_package_documents.
set(zb_gzipped)
function(zb_gzip source output)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${output})
  get_filename_component(folder ${compressed} DIRECTORY)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c [[gzip -9n -c "$1" > "$2"]] sh ${source} ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(zb_gzipped ${zb_gzipped} ${compressed} PARENT_SCOPE)
endfunction()

zb_gzip(${zb_packaging}/debian/changelog changelog.gz)
set(zb_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# A manual page for each command, in English and in Korean.
foreach(program IN LISTS zb_programs)
  zb_gzip(${zb_packaging}/man/${program}.1 man/man1/${program}.1.gz)
  zb_gzip(${zb_packaging}/man/ko/${program}.1 man/ko/man1/${program}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/man/man1/${program}.1.gz DESTINATION share/man/man1 COMPONENT stations)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/man/ko/man1/${program}.1.gz DESTINATION share/man/ko/man1 COMPONENT stations)
endforeach()

add_custom_target(zb_package_documents ALL DEPENDS ${zb_gzipped})

foreach(component_package IN ITEMS "stations;${zb_package}" "server;zelvobrivo-server")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${zb_packaging}/debian/copyright DESTINATION share/doc/${package} COMPONENT ${component})
  install(FILES ${zb_changelog_gz} DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

# --- CPack ------------------------------------------------------------------------------------

set(ZB_PACKAGE_MAINTAINER "ZelvoBrivo developers <packages@zelvobrivo.kr>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${zb_package})
set(CPACK_PACKAGE_VENDOR "ZelvoBrivo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL stations server)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zelvobrivo.kr/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_STATIONS_PACKAGE_NAME ${zb_package})
set(CPACK_DEBIAN_STATIONS_PACKAGE_SECTION education)
# The libraries the programs link (Qt 6 with its SVG and multimedia plugins, the Firebird client
# libfbclient2, OpenSSL, QuaZip) come from dpkg-shlibdeps; what they only load at run time
# is named here: Qt's platform plugins, Qt's Korean translations, the Korean fonts and Qt's SQLite
# driver (the checker station's local copy).
set(CPACK_DEBIAN_STATIONS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_STATIONS_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-nanum, libqt6sql6-sqlite")
# A station with a PC/SC contactless reader (model PCSC) needs the smart-card service and the CCID
# driver; the other readers do not, so they are recommended (libpcsclite1 itself comes from
# dpkg-shlibdeps).
set(CPACK_DEBIAN_STATIONS_PACKAGE_RECOMMENDS "pcscd, libccid")
# CPack indents the lines below the synopsis and turns empty lines into " .".
set(CPACK_DEBIAN_STATIONS_DESCRIPTION
    "school meal system: stations and consoles
The programs of the ZelvoBrivo school meal system: the checker station
BrivoChecker (reads students' cards at the serving line and records the
meals), the admin console BrivoAdmin (today's meals, roster, meal times,
operators, reports, backups), the utility ZelvoUtil and the command line
brivoctl.

The programs live in /usr/lib/zelvobrivo; the commands in /usr/bin and the
menu entries start them with a program folder of the user's own,
~/.local/share/zelvobrivo, unless --dir FOLDER or ZELVOBRIVO_HOME names
another. The database runs on a server with the package zelvobrivo-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zelvobrivo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION database)
# brivoctl, which registers the alias and creates the database, comes with the programs' package.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS
    "firebird3.0-server, ${zb_package} (= ${PROJECT_VERSION}), debconf (>= 0.5) | debconf-2.0")
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "school meal system: database server
Makes this computer the database server of the ZelvoBrivo school meal system
on Firebird 3: creates the database folder /var/lib/zelvobrivo, registers
the database alias zelvobrivo in Firebird's databases.conf and creates the
meal database.

The Firebird SYSDBA password is asked for once (or read from the file named
by ZELVOBRIVO_SYSDBA_PASSWORD_FILE for unattended installs), used to create
the database and kept nowhere. The package never sets a SYSDBA password.")

set(zb_server_control ${CMAKE_BINARY_DIR}/packaging/server-control)
file(MAKE_DIRECTORY ${zb_server_control})
foreach(script config postinst postrm)
  file(COPY_FILE ${zb_packaging}/debian/server.${script} ${zb_server_control}/${script})
  file(CHMOD ${zb_server_control}/${script}
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
file(COPY_FILE ${zb_packaging}/debian/templates ${zb_server_control}/templates)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${zb_server_control}/config ${zb_server_control}/templates
    ${zb_server_control}/postinst ${zb_server_control}/postrm)

set(CPACK_COMPONENT_STATIONS_DISPLAY_NAME "stations and consoles")
set(CPACK_COMPONENT_SERVER_DISPLAY_NAME "database server")
include(CPack)
