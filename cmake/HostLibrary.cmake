# One JUCE build with VST3 hosting, shared by the command-line host and the host-level tests.

add_library(TrovanelloHostJuce STATIC)
target_link_libraries(TrovanelloHostJuce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
    INTERFACE
        juce::juce_recommended_config_flags)
target_compile_definitions(TrovanelloHostJuce PUBLIC
    ${TROVANELLO_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
# Consumers see the module headers through this target.
target_include_directories(TrovanelloHostJuce INTERFACE
    $<TARGET_PROPERTY:TrovanelloHostJuce,INCLUDE_DIRECTORIES>)
