# Unpacks Debian's JUCE source package (fetched by scripts/fetch-deb-source.sh) into the build
# tree with Debian's own patches, then makes the private, patched copy that the build uses.

include("${CMAKE_CURRENT_LIST_DIR}/ApplyPatches.cmake")

function(velmora_prepare_juce out_var)
    if(NOT VELMORA_JUCE_DEB_SOURCE OR NOT EXISTS "${VELMORA_JUCE_DEB_SOURCE}")
        message(FATAL_ERROR "VELMORA_JUCE_DEB_SOURCE must name the fetched juce .dsc file; "
                            "run scripts/build.sh or scripts/test.sh, which fetch it")
    endif()

    set(deps_dir "${CMAKE_BINARY_DIR}/_deps")
    set(pristine "${deps_dir}/juce-pristine")
    file(SHA256 "${VELMORA_JUCE_DEB_SOURCE}" dsc_sum)
    set(unpack_stamp "${pristine}/.velmora-unpacked-${dsc_sum}")

    if(NOT EXISTS "${unpack_stamp}")
        find_program(DPKG_SOURCE_EXECUTABLE dpkg-source REQUIRED)
        file(REMOVE_RECURSE "${pristine}")
        file(MAKE_DIRECTORY "${deps_dir}")
        message(STATUS "unpacking ${VELMORA_JUCE_DEB_SOURCE}")
        execute_process(
            COMMAND "${DPKG_SOURCE_EXECUTABLE}" --no-check -x "${VELMORA_JUCE_DEB_SOURCE}" "${pristine}"
            WORKING_DIRECTORY "${deps_dir}"
            RESULT_VARIABLE result
            OUTPUT_QUIET
            ERROR_VARIABLE error)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dpkg-source could not unpack ${VELMORA_JUCE_DEB_SOURCE}:\n${error}")
        endif()
        file(TOUCH "${unpack_stamp}")
    endif()

    set(patched "${deps_dir}/juce")
    velmora_apply_patches("${pristine}" "${patched}" "${PROJECT_SOURCE_DIR}/patches/juce" "${dsc_sum}")
    set(${out_var} "${patched}" PARENT_SCOPE)
endfunction()
