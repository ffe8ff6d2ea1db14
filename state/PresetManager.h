#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Preset folders on disk, preset keys, listing and loading.
//
// A preset key is a path relative to the presets root, "/" between folders, without the
// ".kov" extension: "Factory/Default", "User/My Lead". A key without "/" names a file in the
// User folder.

// An ID that preset validation accepts although no parameter bears it.
struct LegacyParameterSpec
{
    juce::String id;
};

// The legacy IDs preset files and saved states may hold: only the old on/off "Clipper" switch.
juce::Array<LegacyParameterSpec> makeLegacyParameterList();

juce::String normalisePresetKey (const juce::String& text);

// The file of a key, or an empty juce::File when the key is refused. A bare key is returned only
// when it names an existing file inside the User folder; a key with a folder need not exist but
// must lie inside the presets root.
juce::File resolvePresetFile (const juce::File& presetsRoot, const juce::File& userFolder, const juce::String& key);

// Keys of all ".kov" files below the root (sub-folders only), sorted ignoring letter case.
juce::StringArray listPresetKeys (const juce::File& presetsRoot);

// Decimal number with optional sign, fraction and exponent, nothing else, finite.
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

void setParamEntryValue (juce::ValueTree& tree, const juce::String& id, double value);

struct LegacyClipperScan
{
    bool found = false;
    bool on = false;
};

LegacyClipperScan scanLegacyClipperEntry (const juce::XmlElement& element);

// Replaces the whole live parameter tree, "Bypass" included, with the preset in the file.
// Every refusal leaves the live parameters untouched.
bool loadPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);

class PresetManager
{
public:
    // Presets live in <application data>/kovRIX/<productName>/Presets.
    PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName);

    // Same, with the presets root given explicitly.
    PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName,
                   const juce::File& presetsRoot);

    static juce::File defaultPresetsRoot (const juce::String& productName);

    const juce::String& getProductName() const noexcept         { return productName; }
    const juce::File& getPresetsRoot() const noexcept           { return presetsRoot; }
    const juce::File& getFactoryFolder() const noexcept         { return factoryFolder; }
    const juce::File& getUserFolder() const noexcept            { return userFolder; }
    juce::AudioProcessorValueTreeState& getState() const noexcept { return *parameterState; }

    juce::File resolvePresetFile (const juce::String& key) const;
    juce::StringArray listPresetKeys() const;
    bool loadPresetFile (const juce::File& file);

private:
    void installFactoryPresets();

    juce::AudioProcessorValueTreeState* parameterState;
    juce::String productName;
    juce::File presetsRoot, factoryFolder, userFolder;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
