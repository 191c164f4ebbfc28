# Installing and packaging: the programs, their man pages (gzipped), the web
# edition's site, the systemd units, the logrotate file, and /usr/share/doc/quillpost
# with the copyright file, the changelog, README.Debian and the door examples.
# `cmake --install` and `cmake --build DIR --target package` lay out the same files.

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QP_DEBIAN ${PROJECT_SOURCE_DIR}/cmake/debian)
set(QP_PACKAGE_DOCS ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
set(QP_PACKAGE_FILES)  # everything built for the package, checked before it is installed

# Compressed as Debian wants: best compression, no name or time stamp inside.
function(qp_gzip source name)
  set(out ${QP_PACKAGE_DOCS}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QP_PACKAGE_DOCS}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${out}
    DEPENDS ${source}
    VERBATIM)
  set(QP_PACKAGE_FILES ${QP_PACKAGE_FILES} ${out} PARENT_SCOPE)
endfunction()
set(QP_MAN_PAGES quillpost quillpost-look quillpost-web)
foreach(page IN LISTS QP_MAN_PAGES)
  qp_gzip(${PROJECT_SOURCE_DIR}/doc/${page}.1 ${page}.1)
endforeach()
qp_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG changelog)

# The door scripts and the inetd and sshd lines, taken from the man page's recipes.
set(QP_EXAMPLES ${CMAKE_CURRENT_BINARY_DIR}/package-examples)
set(QP_RECIPES pty-board=quillpost-door door32-socket=quillpost-door32 door-sys=quillpost-doorsys
               telnetd-script=quillpost-telnet inetd-socket=inetd.conf telnetd-inetd=inetd.conf.telnetd
               sshd=sshd_config)
set(QP_EXAMPLE_FILES)
set(QP_EXAMPLE_SCRIPTS)
foreach(pair IN LISTS QP_RECIPES)
  string(REGEX REPLACE "^.*=" "" file_name ${pair})
  list(APPEND QP_EXAMPLE_FILES ${QP_EXAMPLES}/${file_name})
  if(file_name MATCHES "^quillpost-")
    list(APPEND QP_EXAMPLE_SCRIPTS ${QP_EXAMPLES}/${file_name})
  endif()
endforeach()
list(REMOVE_ITEM QP_EXAMPLE_FILES ${QP_EXAMPLE_SCRIPTS})
add_custom_command(OUTPUT ${QP_EXAMPLE_FILES} ${QP_EXAMPLE_SCRIPTS}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/man_recipes.sh ${PROJECT_SOURCE_DIR}/doc/quillpost.1 ${QP_EXAMPLES} ${QP_RECIPES}
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/quillpost.1 ${PROJECT_SOURCE_DIR}/cmake/man_recipes.sh
  VERBATIM)
list(APPEND QP_PACKAGE_FILES ${QP_EXAMPLE_FILES} ${QP_EXAMPLE_SCRIPTS})

# The web edition's site: the files web/site-files.txt names, xterm.js as the lock pins it.
file(STRINGS ${PROJECT_SOURCE_DIR}/web/site-files.txt QP_SITE_SOURCES REGEX "^[^#]")
set(QP_SITE ${CMAKE_CURRENT_BINARY_DIR}/site)
set(QP_SITE_FILES)
set(QP_SITE_INPUTS)
set(QP_SITE_COPIES)
foreach(source IN LISTS QP_SITE_SOURCES)
  get_filename_component(site_name ${source} NAME)
  list(APPEND QP_SITE_FILES ${QP_SITE}/${site_name})
  list(APPEND QP_SITE_COPIES COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${source} ${QP_SITE}/${site_name})
  if(NOT source MATCHES "^node_modules/")
    list(APPEND QP_SITE_INPUTS ${PROJECT_SOURCE_DIR}/web/${source})
  endif()
endforeach()
add_custom_command(OUTPUT ${QP_SITE_FILES}
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/web_modules.sh
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QP_SITE}
  ${QP_SITE_COPIES}
  DEPENDS ${QP_SITE_INPUTS} ${PROJECT_SOURCE_DIR}/web/site-files.txt ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "The web edition's site"
  VERBATIM)
list(APPEND QP_PACKAGE_FILES ${QP_SITE_FILES})

add_custom_target(qp_package_files ALL DEPENDS ${QP_PACKAGE_FILES})

# A package from a partial build folder stops on one line naming what is missing.
set(QP_PROGRAMS quillpost quillpost-look quillpost-web)
set(QP_NEEDED ${QP_PACKAGE_FILES})
foreach(program IN LISTS QP_PROGRAMS)
  list(APPEND QP_NEEDED $<TARGET_FILE:${program}>)
endforeach()
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package-needs.cmake CONTENT "
set(missing)
foreach(f IN ITEMS ${QP_NEEDED})
  if(NOT EXISTS \"\${f}\")
    string(REGEX REPLACE \"^${CMAKE_CURRENT_BINARY_DIR}/(package-docs|package-examples|site)/.*\" \"\\\\1\" f \"\${f}\")
    string(REPLACE \"${CMAKE_CURRENT_BINARY_DIR}/\" \"\" f \"\${f}\")
    string(REPLACE package-docs \"the man pages\" f \"\${f}\")
    string(REPLACE package-examples \"the examples\" f \"\${f}\")
    string(REPLACE site \"the web site\" f \"\${f}\")
    list(APPEND missing \"\${f}\")
  endif()
endforeach()
if(missing)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing \", \" missing)
  message(NOTICE \"quillpost: the build folder lacks \${missing}: cmake --build ${CMAKE_CURRENT_BINARY_DIR} --target package builds them\")
  message(FATAL_ERROR \"quillpost: stopped\")
endif()
")
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/package-needs.cmake)

install(TARGETS ${QP_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page IN LISTS QP_MAN_PAGES)
  install(FILES ${QP_PACKAGE_DOCS}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${QP_PACKAGE_DOCS}/changelog.gz ${PROJECT_SOURCE_DIR}/doc/copyright ${QP_DEBIAN}/README.Debian
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QP_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${QP_EXAMPLE_SCRIPTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${QP_SITE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillpost/web)
# logrotate reads /etc/logrotate.d alone, whatever the prefix.
install(FILES ${QP_DEBIAN}/quillpost.logrotate DESTINATION /etc/logrotate.d RENAME quillpost)

# The units name the programs where this install puts them, so they are written
# at install time, when the prefix (the package's /usr) is known.
set(QP_UNITS quillpost-telnet.socket quillpost-telnet@.service quillpost-web.service)
file(READ ${QP_DEBIAN}/sandbox.txt QP_SANDBOX)
string(STRIP "${QP_SANDBOX}" QP_SANDBOX)
foreach(unit IN LISTS QP_UNITS)
  set(template ${QP_DEBIAN}/${unit})
  if(EXISTS ${template}.in)
    set(template ${template}.in)
  endif()
  install(CODE "
    set(QP_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(QP_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    set(QP_SANDBOX [==[${QP_SANDBOX}]==])
    configure_file(\"${template}\" \"${CMAKE_CURRENT_BINARY_DIR}/package-units/${unit}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${CMAKE_CURRENT_BINARY_DIR}/package-units/${unit}\")")
endforeach()

# Reproducible: files and archives carry the changelog's date unless SOURCE_DATE_EPOCH says otherwise.
find_program(QP_PARSECHANGELOG dpkg-parsechangelog)
if(QP_PARSECHANGELOG)
  execute_process(COMMAND ${QP_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/CHANGELOG -S Timestamp
                  OUTPUT_VARIABLE QP_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG)
else()
  set(QP_CHANGELOG_EPOCH "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_options.cmake)

set(QUILLPOST_MAINTAINER "The Quillpost authors <quillpost@example.org>" CACHE STRING
    "The Debian package's maintainer, NAME <ADDRESS>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillpost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLPOST_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate, systemd | inetutils-inetd, inetutils-telnetd")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package-control/conffiles "/etc/logrotate.d/quillpost\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/package-control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "reader for one issue of Quillpost Magazine
Quillpost Magazine was the monthly of the Kioskring bulletin-board network.
This package holds its April 1994 issue (Volume 3, Number 4) and a reader for
it: page one, eight sections of articles, ads and art, in code page 437 and
ANSI for an 80 x 25 display. The reader runs in a terminal, as a door
program on a bulletin board, as a telnet board of one (systemd socket
units, shipped disabled) and in web browsers. quillpost-look shows, exports
(as .ans files with SAUCE records) and pictures the issue's screens.")
include(CPack)
