#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

// One host parameter. Its value lives in one of the framework's parameter classes, whose range,
// steps, default and value texts it keeps; this wrapper refuses what hosts may send that names
// no value. The framework's wrappers hand a host's normalised value on unchecked (the VST3
// controller's and the process call's alike) and the framework's classes have no seam below
// setValue, so the refusal sits here, above them.
class HostParameter final : public juce::RangedAudioParameter
{
public:
    // The plain value a text names, or nothing when it names none.
    using TextToValue = std::function<std::optional<float> (const juce::String&)>;

    HostParameter (std::unique_ptr<juce::RangedAudioParameter> held, TextToValue textToValue);

    // The framework's parameter that holds the value; change it only through this wrapper.
    const juce::RangedAudioParameter& held() const noexcept { return *value; }

    float getValue() const override;
    // A non-finite value is ignored: the parameter keeps its last value.
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    // A text that names no value gives the current value.
    float getValueForText (const juce::String& text) const override;
    // The held parameter's range, except that a NaN stands for the current value.
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    juce::NormalisableRange<float> makeRange() const;
    float currentPlainValue() const;

    std::unique_ptr<juce::RangedAudioParameter> value;
    TextToValue textToValue;
    juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE (HostParameter)
};

// The framework's choice parameter behind a parameter, for its names and index; nullptr when it
// is no choice.
const juce::AudioParameterChoice* heldChoice (const juce::AudioProcessorParameter* parameter) noexcept;
