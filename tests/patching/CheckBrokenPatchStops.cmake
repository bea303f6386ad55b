# A patch that does not apply must fail the step, name the patch, and leave no half-patched copy.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -DPRISTINE_DIR=${PRISTINE_DIR} -DPATCHED_DIR=${PATCHED_DIR}
            -DPATCH_DIR=${PATCH_DIR} -DSOURCE_ID=fixture
            -P "${CMAKE_CURRENT_LIST_DIR}/../../cmake/ApplyPatches.cmake"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "a broken patch was accepted:\n${output}")
endif()
if(NOT output MATCHES "patch 0001-greeting-farewell\\.patch does not apply")
    message(FATAL_ERROR "the failure does not name the patch:\n${output}")
endif()
if(EXISTS "${PATCHED_DIR}")
    message(FATAL_ERROR "a half-patched copy was left in ${PATCHED_DIR}")
endif()
