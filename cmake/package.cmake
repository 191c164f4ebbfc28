# Installing and packaging: the two programs, their man pages (gzipped), and
# /usr/share/doc/quillpost with the copyright file, the changelog and the README.
# `cmake --install` and `cpack -G DEB` lay out the same files.

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(QP_PACKAGE_DOCS ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
set(QP_GZIPPED)
# Compressed as Debian wants: best compression, no name or time stamp inside.
function(qp_gzip source name)
  set(out ${QP_PACKAGE_DOCS}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QP_PACKAGE_DOCS}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${out}
    DEPENDS ${source}
    VERBATIM)
  set(QP_GZIPPED ${QP_GZIPPED} ${out} PARENT_SCOPE)
endfunction()
qp_gzip(${PROJECT_SOURCE_DIR}/doc/quillpost.1 quillpost.1)
qp_gzip(${PROJECT_SOURCE_DIR}/doc/quillpost-look.1 quillpost-look.1)
qp_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG changelog)
add_custom_target(qp_package_docs ALL DEPENDS ${QP_GZIPPED})

install(TARGETS quillpost quillpost-look RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QP_PACKAGE_DOCS}/quillpost.1.gz ${QP_PACKAGE_DOCS}/quillpost-look.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QP_PACKAGE_DOCS}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillpost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillpost authors <quillpost@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "reader for one issue of Quillpost Magazine
Quillpost Magazine was the monthly of the Kioskring bulletin-board network.
This package holds its April 1994 issue (Volume 3, Number 4) and a reader for
it: page one, eight sections of articles, ads and art, in code page 437 and
ANSI for an 80 x 25 display. The reader runs in a terminal or as a door
program on a bulletin board. quillpost-look shows, exports (as .ans files
with SAUCE records) and pictures the issue's screens.")
include(CPack)
