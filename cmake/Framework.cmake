# JUCE as Debian ships it, and the settings its stripped package needs.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Definitions every JUCE build of ours shares (plug-in, tests and hosting tools).
set(TROVANELLO_JUCE_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # processBlock already flushes denormals; snapping in the oversampler would make
    # results depend on how the host cuts its blocks.
    JUCE_DSP_ENABLE_SNAP_TO_ZERO=0
)

# The VST3 wrapper compiled into the plug-in, with our mend of its state reading.
include(Vst3WrapperPatch)
