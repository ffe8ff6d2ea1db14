# libFuzzer targets for outside input (host state blobs, preset files). Clang only, built on
# request: cmake -DTROVANELLO_BUILD_FUZZ=ON with CC=clang CXX=clang++ (see tests/fuzz/README.md).

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TROVANELLO_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

get_target_property(_trovanello_fuzz_modules juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

foreach(fuzzer StateBlobFuzzer PresetFileFuzzer Vst3ChunkFuzzer)
    string(TOLOWER "${fuzzer}" _name)
    string(REPLACE "fuzzer" "" _name "${_name}")
    set(_target "trovanello-fuzz-${_name}")
    add_executable(${_target} "tests/fuzz/${fuzzer}.cpp")
    target_include_directories(${_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" ${_trovanello_fuzz_modules})
    target_link_libraries(${_target} PRIVATE Trovanello ${CMAKE_DL_LIBS})
    target_link_options(${_target} PRIVATE -fsanitize=fuzzer)
    trovanello_strict_sources("tests/fuzz/${fuzzer}.cpp")
endforeach()

# The VST3 layer's setState: the framework's VST3 wrapper as the plug-in compiles it (patched, see
# cmake/Vst3WrapperPatch.cmake) is built into the fuzzer, with the module headers and plug-in
# settings the plug-in's own VST3 target compiles it with.
target_include_directories(trovanello-fuzz-vst3chunk PRIVATE $<TARGET_PROPERTY:Trovanello,INCLUDE_DIRECTORIES>)
target_link_libraries(trovanello-fuzz-vst3chunk PRIVATE juce::juce_audio_plugin_client_VST3)
