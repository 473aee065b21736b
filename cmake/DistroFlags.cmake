# SPDX-License-Identifier: MIT
# The package build takes Debian's compiler and linker flags from dpkg-buildflags, with every
# hardening feature on: fortified calls, the stack protector, read-only relocations bound at start
# (relro, bindnow) and position-independent programs. The developer builds keep their own flags.
if(NOT FOLIOTAG_DPKG_BUILDFLAGS)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "FOLIOTAG_DPKG_BUILDFLAGS is on but dpkg-buildflags is missing (Debian: dpkg-dev); "
                      "run scripts/install-deps")
endif()

function(dpkg_buildflags out name)
  # From the source folder, so -ffile-prefix-map makes the build paths relative to it.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${name}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE flags RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

dpkg_buildflags(cppflags CPPFLAGS)
dpkg_buildflags(cflags CFLAGS)
dpkg_buildflags(cxxflags CXXFLAGS)
dpkg_buildflags(ldflags LDFLAGS)
string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${ldflags}")
# dpkg-buildflags leaves PIE to a compiler that makes it by default; this says it for any compiler.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "dpkg-buildflags: CXXFLAGS ${CMAKE_CXX_FLAGS}; LDFLAGS ${ldflags}")
