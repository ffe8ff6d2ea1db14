# trovanello-render: loads the built VST3 and renders a WAV file through it.

# It writes its output through the same temporary-file write as the plug-in's preset save,
# compiled here with the tool's own JUCE build.
set(TROVANELLO_RENDER_SOURCES
    tools/trovanello-render/InputFile.cpp
    tools/trovanello-render/Main.cpp
    tools/trovanello-render/ParameterSettings.cpp)
add_executable(trovanello-render ${TROVANELLO_RENDER_SOURCES} state/TemporaryFileWrite.cpp)
target_include_directories(trovanello-render PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(trovanello-render PRIVATE TrovanelloHostJuce)
trovanello_strict_sources(${TROVANELLO_RENDER_SOURCES})
add_dependencies(trovanello-render Trovanello_VST3)

# trovanello-demo-signal: the generated programme the README renders through the plug-in.
add_executable(trovanello-demo-signal tools/demo-signal/Main.cpp)
target_link_libraries(trovanello-demo-signal PRIVATE TrovanelloHostJuce)
trovanello_strict_sources(tools/demo-signal/Main.cpp)
