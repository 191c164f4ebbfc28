# Debian's build flags for a release build: dpkg-buildflags with every hardening
# feature (PIE, RELRO and BIND_NOW, the strong stack protector, FORTIFY), and
# file names in the programs made relative to the source and build folders, so
# that two builds of one commit give the same bytes.

if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUILLPOST_SANITIZE)
  set(QP_DEBIAN_FLAGS_DEFAULT ON)
else()
  set(QP_DEBIAN_FLAGS_DEFAULT OFF)
endif()
option(QUILLPOST_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ${QP_DEBIAN_FLAGS_DEFAULT})

if(QUILLPOST_DEBIAN_FLAGS)
  find_program(QP_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT QP_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "quillpost: dpkg-buildflags is missing: install dpkg-dev (bash tools/deps.sh), or configure with -DQUILLPOST_DEBIAN_FLAGS=OFF")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QP_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE QP_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # The build folder's own paths too (the generated issue, the compiler's working folder).
  string(APPEND CMAKE_CXX_FLAGS " ${QP_CPPFLAGS} ${QP_CXXFLAGS} -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${QP_LDFLAGS}")
endif()
