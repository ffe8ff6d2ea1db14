# The window artwork: drawing code shared by the tool that writes resources/*.png and by the
# tests that check those images. Kept out of the plug-in; consumers compile the source with
# their own JUCE build.

add_library(TrovanelloArtwork INTERFACE)
target_sources(TrovanelloArtwork INTERFACE
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/draw-artwork/ArtworkPainter.cpp")
# From the source root: the drawing reads the window's layout table in ui/.
target_include_directories(TrovanelloArtwork INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
trovanello_strict_sources(tools/draw-artwork/ArtworkPainter.cpp)

if(TROVANELLO_BUILD_TOOLS)
    # trovanello-draw-artwork [resources-folder]: redraws the ten PNG files (run by hand,
    # then commit the images).
    add_executable(trovanello-draw-artwork tools/draw-artwork/Main.cpp)
    target_link_libraries(trovanello-draw-artwork PRIVATE TrovanelloArtwork TrovanelloHostJuce)
    target_compile_definitions(trovanello-draw-artwork PRIVATE
        TROVANELLO_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources")
    trovanello_strict_sources(tools/draw-artwork/Main.cpp)
endif()

if(TARGET trovanello-tests)
    # Checks the committed images against the drawing code and the window layout.
    target_sources(trovanello-tests PRIVATE tests/tools/ArtworkTests.cpp)
    target_link_libraries(trovanello-tests PRIVATE TrovanelloArtwork)
    trovanello_strict_sources(tests/tools/ArtworkTests.cpp)
endif()
