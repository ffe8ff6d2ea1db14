#include "state/PresetManager.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName)
    : valueTreeState (state), product (productName)
{
}
