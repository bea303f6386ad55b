# Copies a pristine source tree to a private folder and applies patch files to the copy, each
# exactly once. A stamp in the copy records which patches (and which contents) were applied; when
# the set changes, the copy is rebuilt from the pristine tree. A patch that does not apply stops
# with a message naming it.
#
# Usable as a function (velmora_apply_patches) or as a script:
#   cmake -DPRISTINE_DIR=... -DPATCHED_DIR=... -DPATCH_DIR=... -P ApplyPatches.cmake

function(velmora_apply_patches pristine_dir patched_dir patch_dir source_id)
    file(GLOB patches LIST_DIRECTORIES false "${patch_dir}/*.patch")
    list(SORT patches)

    set(wanted_stamp "source ${source_id}\n")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" sum)
        get_filename_component(name "${patch}" NAME)
        string(APPEND wanted_stamp "${name} ${sum}\n")
    endforeach()

    set(stamp_file "${patched_dir}/.velmora-patches")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" current_stamp)
        if(current_stamp STREQUAL wanted_stamp)
            return()
        endif()
    endif()

    find_program(PATCH_EXECUTABLE patch REQUIRED)
    file(REMOVE_RECURSE "${patched_dir}")
    get_filename_component(parent "${patched_dir}" DIRECTORY)
    get_filename_component(copy_name "${pristine_dir}" NAME)
    file(MAKE_DIRECTORY "${parent}")
    file(REMOVE_RECURSE "${parent}/${copy_name}.tmp-copy")
    file(COPY "${pristine_dir}/" DESTINATION "${parent}/${copy_name}.tmp-copy")
    file(RENAME "${parent}/${copy_name}.tmp-copy" "${patched_dir}")

    foreach(patch IN LISTS patches)
        get_filename_component(name "${patch}" NAME)
        execute_process(
            COMMAND "${PATCH_EXECUTABLE}" -p1 --forward --batch --no-backup-if-mismatch
                    --reject-file=- -i "${patch}"
            WORKING_DIRECTORY "${patched_dir}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            # Leave no half-patched tree behind: the next configure starts clean.
            file(REMOVE_RECURSE "${patched_dir}")
            message(FATAL_ERROR "patch ${name} does not apply to ${pristine_dir}:\n${output}")
        endif()
        message(STATUS "applied patch ${name}")
    endforeach()

    file(WRITE "${stamp_file}" "${wanted_stamp}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    velmora_apply_patches("${PRISTINE_DIR}" "${PATCHED_DIR}" "${PATCH_DIR}" "${SOURCE_ID}")
endif()
