# SPDX-License-Identifier: MIT
# A layer is a static library that links only the layers below it. A static library does not
# care what its objects leave undefined, so each layer also links a program of its own from
# every one of its objects and nothing above it: a call into a higher layer leaves a symbol
# that nothing there defines, and the build stops.
function(foliotag_layer target)
  add_library(${target} STATIC ${ARGN})
  foliotag_warnings(${target})
  add_executable(${target}_link_check ${PROJECT_SOURCE_DIR}/cmake/LinkCheck.cpp)
  target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
