#include "processor/HostParameter.h"

#include <cmath>

namespace
{
juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& p)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (p.label)
        .withCategory (p.category)
        .withMeta (p.isMetaParameter())
        .withAutomatable (p.isAutomatable())
        .withInverted (p.isOrientationInverted());
}
} // namespace

HostParameter::HostParameter (std::unique_ptr<juce::RangedAudioParameter> held, TextToValue reader)
    : juce::RangedAudioParameter (juce::ParameterID { held->paramID, held->getVersionHint() }, held->name,
                                  attributesOf (*held)),
      value (std::move (held)),
      textToValue (std::move (reader))
{
}

float HostParameter::getValue() const                   { return value->getValue(); }
float HostParameter::getDefaultValue() const            { return value->getDefaultValue(); }
int HostParameter::getNumSteps() const                  { return value->getNumSteps(); }
bool HostParameter::isDiscrete() const                  { return value->isDiscrete(); }
bool HostParameter::isBoolean() const                   { return value->isBoolean(); }

const juce::NormalisableRange<float>& HostParameter::getNormalisableRange() const
{
    return value->getNormalisableRange();
}

juce::String HostParameter::getText (float normalisedValue, int maximumLength) const
{
    return value->getText (normalisedValue, maximumLength);
}

// Called on the audio thread too: no allocation, no lock.
void HostParameter::setValue (float newValue)
{
    if (std::isfinite (newValue))
        value->setValue (newValue);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    if (const auto plain = textToValue (text))
        return convertTo0to1 (*plain);
    return getValue();
}

const juce::AudioParameterChoice* heldChoice (const juce::AudioProcessorParameter* parameter) noexcept
{
    if (const auto* host = dynamic_cast<const HostParameter*> (parameter))
        return dynamic_cast<const juce::AudioParameterChoice*> (&host->held());
    return dynamic_cast<const juce::AudioParameterChoice*> (parameter);
}
