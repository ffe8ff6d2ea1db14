# The plug-in: shared code target "Trovanello" plus one wrapper per format.

set(TROVANELLO_FORMATS VST3)
if(WIN32 AND TROVANELLO_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${TROVANELLO_AAX_SDK_PATH}")
    list(APPEND TROVANELLO_FORMATS AAX)
endif()

option(TROVANELLO_COPY_AFTER_BUILD "Copy the built VST3 into ~/.vst3" OFF)

# The maker's website, and this plug-in's own pages behind the window's MANUAL and WEBSITE buttons.
set(TROVANELLO_COMPANY_WEBSITE "https://kovrix.audio")
set(TROVANELLO_WEBSITE_URL "${TROVANELLO_COMPANY_WEBSITE}/trovanello")
set(TROVANELLO_MANUAL_URL "${TROVANELLO_WEBSITE_URL}/manual")

juce_add_plugin(Trovanello
    PRODUCT_NAME "TROVANELLO"
    COMPANY_NAME "kovRIX"
    COMPANY_WEBSITE "${TROVANELLO_COMPANY_WEBSITE}"
    COMPANY_EMAIL "support@kovrix.audio"
    DESCRIPTION "TROVANELLO"
    VERSION 1.5.0
    BUNDLE_ID "com.kovRIX.TROVANELLO"
    PLUGIN_MANUFACTURER_CODE KVRX
    PLUGIN_CODE ZUPT
    FORMATS ${TROVANELLO_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Distortion
    AAX_IDENTIFIER "com.kovRIX.TROVANELLO"
    AAX_CATEGORY ePlugInCategory_Dynamics ePlugInCategory_Harmonic  # 2 | 64 = 66
    DISABLE_AAX_BYPASS FALSE
    COPY_PLUGIN_AFTER_BUILD ${TROVANELLO_COPY_AFTER_BUILD})

file(GLOB_RECURSE TROVANELLO_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/assets/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/state/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp")
list(SORT TROVANELLO_SOURCES)
target_sources(Trovanello PRIVATE ${TROVANELLO_SOURCES})
trovanello_strict_sources(${TROVANELLO_SOURCES})
# Files where one formula runs at more than one width (the batched curve functions and the
# true-peak filters choose theirs at run time; the clipping kernel runs each curve a register or a
# sample at a time): no contraction into fused multiply-adds, so every width rounds each product
# and sum on its own and the output depends neither on the width nor on the processor.
if(NOT MSVC)
    set_property(SOURCE
        "${CMAKE_CURRENT_SOURCE_DIR}/processor/curves/ClipKernel.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/processor/curves/CurveBatch.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/processor/limiters/CeilingLimiter.cpp"
        APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
endif()

target_include_directories(Trovanello PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")

target_compile_definitions(Trovanello PUBLIC ${TROVANELLO_JUCE_DEFINITIONS})
target_compile_definitions(Trovanello PRIVATE
    TROVANELLO_MANUAL_URL="${TROVANELLO_MANUAL_URL}"
    TROVANELLO_WEBSITE_URL="${TROVANELLO_WEBSITE_URL}")

target_link_libraries(Trovanello
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

if(TROVANELLO_HAS_BINARY_DATA)
    target_link_libraries(Trovanello PRIVATE TrovanelloBinaryData)
    target_compile_definitions(Trovanello PUBLIC TROVANELLO_HAS_BINARY_DATA=1)
endif()

set(TROVANELLO_VST3_BUNDLE
    "$<TARGET_FILE_DIR:Trovanello_VST3>/../..")
