#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 14 host parameters: identifiers, ranges, curves and value texts.

constexpr int kNumTrackedParameters = 14;

// Order of the dirty-mask bits, the baseline values and the baseline snapshot entries.
inline constexpr std::array<const char*, kNumTrackedParameters> TrackedParameterIds {
    "Input", "Ceiling", "Output", "Drive", "ClipMode", "Oversampling", "DualMono",
    "MSPostClip", "SafeLimiterMode", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF", "Bypass"
};

// Host order (layout order) of the parameters.
inline constexpr std::array<const char*, kNumTrackedParameters> HostParameterIds {
    "Bypass", "Input", "Output", "MidVolume", "SideVolume", "MSPostClip", "SafeLimiterMode",
    "Oversampling", "Ceiling", "Drive", "ClipMode", "DualMono", "OutputHPF", "OutputLPF"
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

juce::String decibelsToText (float value);
juce::String hertzToText (float value);
float textToValue (const juce::String& text);

// The shaped ranges, exposed so that the editor and the tests use the very same curves.
juce::NormalisableRange<float> makeHighPassRange();
juce::NormalisableRange<float> makeLowPassRange();
juce::NormalisableRange<float> makeLevelRange();
juce::NormalisableRange<float> makeCeilingRange();
