# Runs Steinberg's validator on a VST3 bundle and passes only when it reports no failed test.
#   cmake -DVALIDATOR=<exe> -DBUNDLE=<bundle> [-DEXTENSIVE=ON] -P RunValidator.cmake
set(args "")
if(EXTENSIVE)
    list(APPEND args -e)
endif()
execute_process(
    COMMAND "${VALIDATOR}" ${args} "${BUNDLE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

string(REGEX MATCH "Result: ([0-9]+) tests passed, ([0-9]+) tests failed" summary "${output}")
if(NOT summary)
    message(FATAL_ERROR "the validator gave no result (exit ${result}):\n${output}")
endif()
set(passed ${CMAKE_MATCH_1})
set(failed ${CMAKE_MATCH_2})
if(NOT failed EQUAL 0 OR NOT result EQUAL 0)
    message(NOTICE "${output}")
    string(REGEX MATCHALL "ERROR:[^\n]*" errors "${output}")
    list(JOIN errors "\n" errors)
    message(FATAL_ERROR "validator: ${passed} tests passed, ${failed} tests failed (exit ${result})\n${errors}")
endif()
message(STATUS "validator: ${passed} tests passed, 0 tests failed")
