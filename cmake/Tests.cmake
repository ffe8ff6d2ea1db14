# Test binaries. In-process tests link the plug-in's shared-code target (one copy of the
# sources); host-level tests load the built VST3 bundle the way a DAW does.

find_package(GTest REQUIRED)
include(GoogleTest)

get_target_property(TROVANELLO_JUCE_MODULES_DIR juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

file(GLOB TROVANELLO_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/assets/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/state/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/ui/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp")
list(SORT TROVANELLO_TEST_SOURCES)

add_executable(trovanello-tests tests/TestMain.cpp ${TROVANELLO_TEST_SOURCES})
target_include_directories(trovanello-tests PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/tests" ${TROVANELLO_JUCE_MODULES_DIR})
target_link_libraries(trovanello-tests PRIVATE Trovanello GTest::gtest GTest::gmock ${CMAKE_DL_LIBS})
# Fixtures committed beside the sources: the embedded resources and the fuzz seed corpus.
target_compile_definitions(trovanello-tests PRIVATE
    TROVANELLO_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources"
    TROVANELLO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
trovanello_strict_sources(tests/TestMain.cpp ${TROVANELLO_TEST_SOURCES})
# The curve-sample test works out the detector's values as the kernel does and demands the same
# bits, so it rounds as the kernel does: without fused multiply-adds (see cmake/Plugin.cmake).
if(NOT MSVC)
    set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/CurveSampleTests.cpp"
        APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
endif()

# Framework assertions only log; make them and leaked objects fail the test. One expression, not a
# list: the test discovery flattens a list into the property list, and every property after it
# (the time-out among them) would be lost.
set(TROVANELLO_TEST_FAILURES "JUCE Assertion failure|Leaked objects detected")

gtest_discover_tests(trovanello-tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        FAIL_REGULAR_EXPRESSION "${TROVANELLO_TEST_FAILURES}"
        TIMEOUT 300
        LABELS inprocess)

file(GLOB TROVANELLO_HOST_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp")
list(SORT TROVANELLO_HOST_TEST_SOURCES)

# A small host that embeds the plug-in's window in a top-level window of a display of its own,
# for the tests that drive it with real X input under a window manager.
add_executable(trovanello-window-host tests/host/window-host/Main.cpp)
target_include_directories(trovanello-window-host PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
target_link_libraries(trovanello-window-host PRIVATE TrovanelloHostJuce ${CMAKE_DL_LIBS})
trovanello_strict_sources(tests/host/window-host/Main.cpp)
add_dependencies(trovanello-window-host Trovanello_VST3)

# The render tool's reading of parameter values too, checked against the built plug-in in-process.
add_executable(trovanello-host-tests tests/TestMain.cpp ${TROVANELLO_HOST_TEST_SOURCES}
    tools/trovanello-render/ParameterSettings.cpp)
# The source root too: the window tests read the window's geometry from its layout table.
target_include_directories(trovanello-host-tests PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
# The window tests read focus, pointer and pixels of their own display through Xlib.
find_package(X11 REQUIRED)
target_link_libraries(trovanello-host-tests PRIVATE TrovanelloHostJuce GTest::gtest X11::X11 ${CMAKE_DL_LIBS})
target_compile_definitions(trovanello-host-tests PRIVATE
    TROVANELLO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TROVANELLO_VST3_PATH="$<TARGET_FILE_DIR:Trovanello_VST3>/../.."
    TROVANELLO_RENDER_PATH="$<TARGET_FILE:trovanello-render>"
    TROVANELLO_WINDOW_HOST_PATH="$<TARGET_FILE:trovanello-window-host>")
trovanello_strict_sources(${TROVANELLO_HOST_TEST_SOURCES})
add_dependencies(trovanello-host-tests Trovanello_VST3 trovanello-render trovanello-window-host)

gtest_discover_tests(trovanello-host-tests
    TEST_FILTER "-TypedEntryUnderWindowManager.*"
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        FAIL_REGULAR_EXPRESSION "${TROVANELLO_TEST_FAILURES}"
        TIMEOUT 300
        LABELS host)

# Typed entry and shortcuts under a window manager: up to 140 tries a test, about two minutes on a
# loaded machine, more on a busy one, so their own hang limit sits just inside ctest's. Those that
# keep every core busy run alone, so they slow no other test.
gtest_discover_tests(trovanello-host-tests
    TEST_FILTER "TypedEntryUnderWindowManager.*:-*WithEveryCoreBusy"
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        TIMEOUT 900
        ENVIRONMENT "TROVANELLO_TEST_HANG_SECONDS=840"
        LABELS host
        FAIL_REGULAR_EXPRESSION "${TROVANELLO_TEST_FAILURES}")
gtest_discover_tests(trovanello-host-tests
    TEST_FILTER "TypedEntryUnderWindowManager.*WithEveryCoreBusy"
    DISCOVERY_TIMEOUT 120
    PROPERTIES
        TIMEOUT 900
        ENVIRONMENT "TROVANELLO_TEST_HANG_SECONDS=840"
        RUN_SERIAL TRUE
        LABELS host
        FAIL_REGULAR_EXPRESSION "${TROVANELLO_TEST_FAILURES}")

# Lock-free records between the audio and message threads, small enough to build on their own
# under ThreadSanitizer (tools/run-tests.sh runs this binary in a -DTROVANELLO_SANITIZER=thread build).
find_package(Threads REQUIRED)
add_executable(trovanello-concurrency-tests tests/processor/LatencyPublicationTests.cpp)
target_include_directories(trovanello-concurrency-tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(trovanello-concurrency-tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)

# Host automation, A/B operations and host state calls on three threads with the whole plug-in,
# and windows opening and closing off screen under automation, small enough to build on their own
# in the same ThreadSanitizer build.
add_executable(trovanello-state-stress-tests tests/TestMain.cpp tests/state/StateConcurrencyTests.cpp
    tests/editor/EditorListenerStressTests.cpp)
target_include_directories(trovanello-state-stress-tests PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/tests" ${TROVANELLO_JUCE_MODULES_DIR})
target_link_libraries(trovanello-state-stress-tests PRIVATE Trovanello GTest::gtest ${CMAKE_DL_LIBS})

# The include layer check, on a small tree of its own with planted broken includes and on a clean
# one (tools/run-tests.sh runs the check itself on the sources).
add_test(NAME CheckLayers.ReportsEveryBrokenIncludeAndPassesACleanTree
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/check-layers-test.sh")
