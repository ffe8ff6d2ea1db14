#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Preset folders, listing, resolution and loading.
class PresetManager
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName);

    juce::AudioProcessorValueTreeState& getState() noexcept { return valueTreeState; }
    const juce::String& getProductName() const noexcept { return product; }

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String product;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
