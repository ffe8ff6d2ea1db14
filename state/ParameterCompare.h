#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Whether a parameter counts as changed from its baseline: values are compared as the user
// reads them, whole numbers for choices, switches and "Drive", two decimals for the rest.

double quantiseForCompare (const juce::String& id, double plainValue);

// a and b are normalised values. A parameter the state does not know compares within 1e-6;
// a NaN is never equal to anything.
bool parameterValuesEqual (juce::AudioProcessorValueTreeState& state, const juce::String& id, float a, float b);
