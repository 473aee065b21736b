# SPDX-License-Identifier: MIT
# Runs the GUI test binary with a class name it does not know: it must exit 2 and name the class.
execute_process(COMMAND ${PROGRAM} NoSuchClass RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "exit ${code} for an unknown class, expected 2\n${out}${err}")
endif()
if(NOT err MATCHES "unknown test class 'NoSuchClass'")
  message(FATAL_ERROR "no message naming the unknown class:\n${err}")
endif()
