#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Checks and completion of a parameter tree read from outside: a preset file or a slot of a
// saved state. Both readers parse with UntrustedXml first and then come here.

// The names of the parameter tree the framework writes and our readers check: one "PARAM" child
// per parameter, holding its "id" and "value".
namespace parametertree
{
inline const juce::Identifier paramType ("PARAM");
inline const juce::Identifier idProperty ("id");
inline const juce::Identifier valueProperty ("value");
} // namespace parametertree

// An ID that preset validation accepts although no parameter bears it.
struct LegacyParameterSpec
{
    juce::String id;
};

// The legacy IDs preset files and saved states may hold: only the old on/off "Clipper" switch.
juce::Array<LegacyParameterSpec> makeLegacyParameterList();

// Decimal number with optional sign, fraction and exponent, nothing else, finite, of at most 64
// digits and 4 exponent digits.
bool parseStrictNumber (const juce::String& text, double& result);

bool validatePresetElement (const juce::XmlElement& child, juce::AudioProcessorValueTreeState& state,
                            const juce::Array<LegacyParameterSpec>& legacyIds);

// Root tag equals the state's type (any letter case); every child an exact "PARAM" without
// children, with a known or legacy "id" and a strict number as "value"; repeated ids only with
// equal numbers; no "base64:" attributes anywhere.
bool validatePresetTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state,
                         const juce::Array<LegacyParameterSpec>& legacyIds);

// Drops unknown, excluded and repeated entries, clamps and snaps every value to its range and
// adds every missing parameter at its default. Leaves the tree alone and returns false when it
// is invalid, of another type or holds a value that is not a number.
bool completeParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state,
                            const juce::StringArray& excludedIds);
