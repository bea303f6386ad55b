# The state reader under libFuzzer for about a minute: a project of its own, built with clang.
find_program(VELMORA_FUZZ_CXX NAMES clang++-14 clang++)
if(VELMORA_FUZZ_CXX)
    include(ExternalProject)
    set(fuzz_binary_dir "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
    ExternalProject_Add(velmora_state_fuzzer
        SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}"
        BINARY_DIR "${fuzz_binary_dir}"
        CMAKE_ARGS
            -DCMAKE_CXX_COMPILER=${VELMORA_FUZZ_CXX}
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
            -DVELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}/source
        INSTALL_COMMAND ""
        BUILD_ALWAYS TRUE)
    file(MAKE_DIRECTORY "${fuzz_binary_dir}/corpus")
    add_test(NAME fuzz.state_reader
        COMMAND "${fuzz_binary_dir}/state_reader_fuzzer" -max_total_time=60 -rss_limit_mb=4096 -print_final_stats=1
            "${fuzz_binary_dir}/corpus" "${CMAKE_CURRENT_LIST_DIR}/seeds")
    # A fresh build tree has no record of the tests' times: this minute-long run starts early.
    set_tests_properties(fuzz.state_reader PROPERTIES TIMEOUT 300 COST 60)
else()
    message(WARNING "clang++ not found: the state reader's fuzz test is not built")
endif()
