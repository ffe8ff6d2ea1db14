/*
 * Wraps another ranged parameter so the host sees its ID, name and attributes, while values,
 * defaults, step counts and text come from the held one. The wrapper's own range rebuilds the held
 * range with functions that read the held parameter on each call. setValue drops non-finite input,
 * and text parsing goes through a supplied reader that falls back to the current value.
 */
#include "processor/HostParameter.h"

#include <cmath>

namespace
{
// Copies the label, category and the meta, automatable and inverted flags, so the host sees the
// held parameter's traits.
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

// The base class is built first, so held is read there before value takes ownership of it.
HostParameter::HostParameter (std::unique_ptr<juce::RangedAudioParameter> held, TextToValue reader)
    : juce::RangedAudioParameter (juce::ParameterID { held->paramID, held->getVersionHint() }, held->name,
                                  attributesOf (*held)),
      value (std::move (held)),
      textToValue (std::move (reader)),
      range (makeRange())
{
}

// The framework hands listeners the value a host sent even when setValue refused it, and its
// slider attachments show convertFrom0to1 of that value; a slider given NaN never settles. So a
// NaN, plain or normalised, means the value this parameter kept.
juce::NormalisableRange<float> HostParameter::makeRange() const
{
    const auto& held = value->getNormalisableRange();
    juce::NormalisableRange<float> r {
        held.start, held.end,
        [this] (float, float, float proportion) {
            return std::isnan (proportion) ? currentPlainValue() : value->getNormalisableRange().convertFrom0to1 (proportion);
        },
        [this] (float, float, float plain) { return value->getNormalisableRange().convertTo0to1 (plain); },
        [this] (float, float, float plain) {
            return std::isnan (plain) ? currentPlainValue() : value->getNormalisableRange().snapToLegalValue (plain);
        }
    };
    // Copied from the held range so code reading these fields directly sees the same step and
    // skew.
    r.interval = held.interval;
    r.skew = held.skew;
    r.symmetricSkew = held.symmetricSkew;
    return r;
}

float HostParameter::currentPlainValue() const
{
    // Maps the held parameter's normalised value back to a plain value.
    return value->convertFrom0to1 (value->getValue());
}

float HostParameter::getValue() const                   { return value->getValue(); }
float HostParameter::getDefaultValue() const            { return value->getDefaultValue(); }
int HostParameter::getNumSteps() const                  { return value->getNumSteps(); }
bool HostParameter::isDiscrete() const                  { return value->isDiscrete(); }
bool HostParameter::isBoolean() const                   { return value->isBoolean(); }

const juce::NormalisableRange<float>& HostParameter::getNormalisableRange() const
{
    return range;
}

juce::String HostParameter::getText (float normalisedValue, int maximumLength) const
{
    return value->getText (normalisedValue, maximumLength);
}

// Called on the audio thread too: no allocation, no lock.
void HostParameter::setValue (float newValue)
{
    // NaN and infinities are dropped, and the held value stays as it was.
    if (std::isfinite (newValue))
        value->setValue (newValue);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    // If the reader returns nothing, the current normalised value is kept, so text it cannot parse
    // changes nothing.
    if (const auto plain = textToValue (text))
        return convertTo0to1 (*plain);
    return getValue();
}

const juce::AudioParameterChoice* heldChoice (const juce::AudioProcessorParameter* parameter) noexcept
{
    // Looks through the wrapper, so callers find the choice parameter whether or not it is
    // wrapped; any other parameter gives null.
    if (const auto* host = dynamic_cast<const HostParameter*> (parameter))
        return dynamic_cast<const juce::AudioParameterChoice*> (&host->held());
    return dynamic_cast<const juce::AudioParameterChoice*> (parameter);
}
