# One JUCE build with VST3 hosting, shared by the command-line host and the host-level tests.

set(TROVANELLO_HOST_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors)

add_library(TrovanelloHostJuce STATIC)
target_link_libraries(TrovanelloHostJuce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(TrovanelloHostJuce PUBLIC
    ${TROVANELLO_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
set_target_properties(TrovanelloHostJuce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Consumers see the module headers and the same module settings, without compiling the
# module sources a second time.
get_target_property(_trovanello_modules_dir juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(TrovanelloHostJuce INTERFACE ${_trovanello_modules_dir})
foreach(module IN LISTS TROVANELLO_HOST_MODULES)
    target_compile_definitions(TrovanelloHostJuce INTERFACE
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

# Debian's JUCE attaches its image and audio libraries only to targets made by juce_add_*.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TROVANELLO_HOST_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg alsa)
target_link_libraries(TrovanelloHostJuce PUBLIC PkgConfig::TROVANELLO_HOST_SYSTEM_LIBS)
