# Steinberg's command-line VST3 validator, built from Debian's vst3sdk source package (fetched by
# scripts/fetch-deb-source.sh into VELMORA_VST3SDK_SOURCE_DIR). The six original tarballs are
# unpacked into the SDK's own layout in the build tree; the SDK is then configured as a project of
# its own (its CMake sets global flags we do not want in ours) and only the validator is built.

set(VELMORA_VST3SDK_VERSION "3.7.10.14+~4.13.3")

# velmora_add_vst3_validator(<out var>): sets <out var> to the validator executable's path and adds
# the target velmora_vst3_validator that builds it.
function(velmora_add_vst3_validator out_var)
    set(prefix "${VELMORA_VST3SDK_SOURCE_DIR}/vst3sdk_${VELMORA_VST3SDK_VERSION}")
    if(NOT VELMORA_VST3SDK_SOURCE_DIR OR NOT EXISTS "${prefix}.orig.tar.gz")
        message(FATAL_ERROR "VELMORA_VST3SDK_SOURCE_DIR must name the folder of the fetched vst3sdk "
                            "tarballs; run scripts/test.sh, which fetches them")
    endif()

    # Tarball suffix and the folder it fills; the main tarball is the tree's root.
    set(parts "orig=." "orig-base=base" "orig-cmake=cmake" "orig-pluginterfaces=pluginterfaces"
              "orig-public-sdk=public.sdk" "orig-vstgui4=vstgui4")

    set(deps_dir "${CMAKE_BINARY_DIR}/_deps")
    set(sdk_dir "${deps_dir}/vst3sdk")
    set(sums "")
    foreach(part IN LISTS parts)
        string(REPLACE "=" ";" part "${part}")
        list(GET part 0 suffix)
        file(SHA256 "${prefix}.${suffix}.tar.gz" sum)
        string(APPEND sums "${suffix} ${sum}\n")
    endforeach()
    string(SHA256 sums_id "${sums}")
    set(unpack_stamp "${sdk_dir}/.velmora-unpacked-${sums_id}")

    if(NOT EXISTS "${unpack_stamp}")
        message(STATUS "unpacking vst3sdk ${VELMORA_VST3SDK_VERSION}")
        file(REMOVE_RECURSE "${sdk_dir}" "${deps_dir}/vst3sdk-unpack")
        foreach(part IN LISTS parts)
            string(REPLACE "=" ";" part "${part}")
            list(GET part 0 suffix)
            list(GET part 1 folder)
            # Every tarball holds one top folder; its contents go to the part's place in the tree.
            set(scratch "${deps_dir}/vst3sdk-unpack/${suffix}")
            file(ARCHIVE_EXTRACT INPUT "${prefix}.${suffix}.tar.gz" DESTINATION "${scratch}")
            file(GLOB top LIST_DIRECTORIES true "${scratch}/*")
            list(LENGTH top count)
            if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${top}")
                message(FATAL_ERROR "vst3sdk ${suffix} tarball does not hold exactly one top folder")
            endif()
            if(folder STREQUAL ".")
                file(RENAME "${top}" "${sdk_dir}")
            else()
                file(RENAME "${top}" "${sdk_dir}/${folder}")
            endif()
        endforeach()
        file(REMOVE_RECURSE "${deps_dir}/vst3sdk-unpack")
        file(TOUCH "${unpack_stamp}")
    endif()

    include(ExternalProject)
    set(sdk_build_dir "${deps_dir}/vst3sdk-build")
    ExternalProject_Add(velmora_vst3_validator
        SOURCE_DIR "${sdk_dir}"
        BINARY_DIR "${sdk_build_dir}"
        CMAKE_GENERATOR "${CMAKE_GENERATOR}"
        CMAKE_ARGS
            -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
            "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
            "-DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}"
            "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
            -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF
            -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF
            -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF
            -DSMTG_RUN_VST_VALIDATOR=OFF
            -DSMTG_CREATE_PLUGIN_LINK=OFF
        BUILD_COMMAND "${CMAKE_COMMAND}" --build "${sdk_build_dir}" --target validator
        BUILD_BYPRODUCTS "${sdk_build_dir}/bin/Release/validator"
        INSTALL_COMMAND ""
        TEST_COMMAND ""
        LOG_CONFIGURE ON
        LOG_BUILD ON
        LOG_OUTPUT_ON_FAILURE ON)
    set(${out_var} "${sdk_build_dir}/bin/Release/validator" PARENT_SCOPE)
endfunction()
