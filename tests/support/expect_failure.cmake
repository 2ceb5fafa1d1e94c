# Runs a scenario that must fail: exit code 1 and a "FILE:LINE: " message naming it.
execute_process(COMMAND ${MEDIBOT} --headless --assets ${ASSETS} --fresh --scenario ${SCENARIO}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
get_filename_component(fname ${SCENARIO} NAME)
message("${err}")
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit code 1, found ${rc}")
endif()
if(NOT err MATCHES "${fname}:[0-9]+: ")
  message(FATAL_ERROR "expected the failure to name ${fname}:LINE")
endif()
