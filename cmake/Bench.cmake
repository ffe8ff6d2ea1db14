# Google Benchmark binary; every figure is reported beside a reference workload of the same run.

find_package(benchmark REQUIRED)

file(GLOB TROVANELLO_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
list(SORT TROVANELLO_BENCH_SOURCES)

get_target_property(TROVANELLO_JUCE_MODULES_DIR juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

add_executable(trovanello-bench ${TROVANELLO_BENCH_SOURCES})
target_include_directories(trovanello-bench PRIVATE ${TROVANELLO_JUCE_MODULES_DIR} "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(trovanello-bench PRIVATE Trovanello benchmark::benchmark)
trovanello_strict_sources(${TROVANELLO_BENCH_SOURCES})
