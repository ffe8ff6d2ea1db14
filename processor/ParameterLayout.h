#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

// The 14 host parameters: identifiers, ranges, curves and value texts.

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

juce::String decibelsToText (float value);
juce::String hertzToText (float value);
float textToValue (const juce::String& text);

// The shaped ranges, exposed so that the editor and the tests use the very same curves.
juce::NormalisableRange<float> makeHighPassRange();
juce::NormalisableRange<float> makeLowPassRange();
juce::NormalisableRange<float> makeLevelRange();
juce::NormalisableRange<float> makeCeilingRange();
