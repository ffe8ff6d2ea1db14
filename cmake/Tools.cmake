# trovanello-render: loads the built VST3 and renders a WAV file through it.

add_executable(trovanello-render tools/trovanello-render/Main.cpp)
target_link_libraries(trovanello-render PRIVATE TrovanelloHostJuce)
trovanello_strict_sources(tools/trovanello-render/Main.cpp)
add_dependencies(trovanello-render Trovanello_VST3)
