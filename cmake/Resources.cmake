# Embedded images, fonts and factory presets, served by findEmbeddedResource.

file(GLOB TROVANELLO_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.kov")
list(SORT TROVANELLO_RESOURCE_FILES)

set(TROVANELLO_HAS_BINARY_DATA OFF)
if(TROVANELLO_RESOURCE_FILES)
    set(TROVANELLO_HAS_BINARY_DATA ON)
    juce_add_binary_data(TrovanelloBinaryData
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES ${TROVANELLO_RESOURCE_FILES})
    set_target_properties(TrovanelloBinaryData PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    # JUCE regenerates binary data only when the list of files changes; make an edited
    # image or preset rebuild it too.
    get_target_property(_trovanello_bd_binary_dir TrovanelloBinaryData BINARY_DIR)
    add_custom_command(
        OUTPUT "${_trovanello_bd_binary_dir}/juce_binarydata_TrovanelloBinaryData/JuceLibraryCode/BinaryData1.cpp"
        APPEND
        DEPENDS ${TROVANELLO_RESOURCE_FILES})
endif()
