# Configures and builds tests/portability for one compiler or processor; fails with the compiler's
# messages.
#   cmake -DSOURCE=<tests/portability> -DBUILD=<dir> -DGENERATOR=<name> -DJOBS=<n>
#         -DARGS=<cmake arguments separated by |> -P BuildProject.cmake
string(REPLACE "|" ";" args "${ARGS}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G "${GENERATOR}" ${args}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${BUILD} failed (${result})")
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --parallel ${JOBS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${BUILD} failed (${result})")
endif()
