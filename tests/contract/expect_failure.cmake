# cmake -P script: runs COMMAND (a ;-list) and passes when it exits with 1
# and its output has every line of EXPECT (a ;-list of regular expressions),
# so that a check is seen to fail on a known violation, and for that reason.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${code}:\n${out}\n${err}")
endif()
foreach(expected ${EXPECT})
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "the output has no line matching '${expected}':\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "failed as expected:\n${out}")
