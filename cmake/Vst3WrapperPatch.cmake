# The framework's VST3 wrapper is compiled into our plug-in, so its faults are ours: it is built
# from a copy of the module with cmake/patches/ applied. The patch reads the wrapper's state
# trailer (its bypass, behind the plug-in's own state) without trusting a damaged size; what the
# wrapper writes stays as it was. Configuring stops when the patch no longer applies.

set(_vst3_patch "${CMAKE_CURRENT_SOURCE_DIR}/cmake/patches/juce-7.0.5-vst3-state-trailer.patch")

get_target_property(_vst3_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(_vst3_wrapper_source "")
foreach(source IN LISTS _vst3_wrapper_sources)
    if(source MATCHES "/juce_audio_plugin_client_VST3\\.cpp$")
        set(_vst3_wrapper_source "${source}")
    endif()
endforeach()
if(NOT _vst3_wrapper_source)
    message(FATAL_ERROR "The framework's VST3 wrapper target lists no juce_audio_plugin_client_VST3.cpp; "
        "cmake/Vst3WrapperPatch.cmake expects JUCE 7.0.5's CMake package.")
endif()
get_filename_component(_vst3_module "${_vst3_wrapper_source}" DIRECTORY)

find_program(TROVANELLO_PATCH_TOOL patch HINTS "$ENV{ProgramFiles}/Git/usr/bin")
if(NOT TROVANELLO_PATCH_TOOL)
    message(FATAL_ERROR "The VST3 wrapper is patched at configure time and needs the 'patch' tool "
        "(Debian: apt-get install patch; bash tools/install-deps.sh installs it).")
endif()

# Only the wrapper's two files are copied, into a fresh folder every time, and patched after a dry
# run; the copy the build compiles is only rewritten where a file changed, so configuring again
# rebuilds nothing. The wrapper's relative includes of the module's other headers ("../utility/...")
# fall back to the include path, where the module's own VST3 folder leads them to the originals: a
# copied header would be a second file beside the one the module header includes, and its
# definitions would clash.
set(_vst3_files juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
set(_vst3_staging "${CMAKE_BINARY_DIR}/juce-patched/staging/juce_audio_plugin_client")
set(_vst3_patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
file(REMOVE_RECURSE "${_vst3_staging}")
foreach(file IN LISTS _vst3_files)
    configure_file("${_vst3_module}/${file}" "${_vst3_staging}/${file}" COPYONLY)
endforeach()

foreach(step "--dry-run" "")
    execute_process(
        COMMAND "${TROVANELLO_PATCH_TOOL}" -p1 --forward --batch ${step} -i "${_vst3_patch}"
        WORKING_DIRECTORY "${_vst3_staging}"
        RESULT_VARIABLE _vst3_patch_result
        OUTPUT_VARIABLE _vst3_patch_output
        ERROR_VARIABLE _vst3_patch_output)
    if(NOT _vst3_patch_result EQUAL 0)
        message(FATAL_ERROR "${_vst3_patch} does not apply to the framework's VST3 wrapper in "
            "${_vst3_module} (it is written against JUCE 7.0.5 as Debian 12 ships it). "
            "Check whether this framework version still needs the mend and update the patch.\n"
            "${_vst3_patch_output}")
    endif()
endforeach()

file(MAKE_DIRECTORY "${_vst3_patched}/VST3")
foreach(file IN LISTS _vst3_files)
    file(COPY_FILE "${_vst3_staging}/${file}" "${_vst3_patched}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${_vst3_staging}")

set(_vst3_sources_now "")
foreach(source IN LISTS _vst3_wrapper_sources)
    if(source STREQUAL _vst3_wrapper_source)
        set(source "${_vst3_patched}/juce_audio_plugin_client_VST3.cpp")
    endif()
    list(APPEND _vst3_sources_now "${source}")
endforeach()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_vst3_sources_now}")
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${_vst3_module}/VST3")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vst3_patch}")
