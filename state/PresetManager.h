#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Preset folders on disk, preset keys, listing and loading.
//
// A preset key is a path relative to the presets root, "/" between folders, without the
// ".kov" extension: "Factory/Default", "User/My Lead". A key without "/" names a file in the
// User folder.

// The preset a new instance and a reset slot start from.
inline constexpr const char* kDefaultPresetKey = "Factory/Default";

// No preset file has a longer key: a path below the presets root is shorter than the 4096 bytes
// Linux allows a whole path, and elsewhere a folder and a file name of 255 characters each are
// far shorter. A saved state may hold any text; a longer one names no preset.
inline constexpr int kMaxPresetKeyLength = 4096;

// Whether a key's text writes into a saved state and reads back as itself: valid UTF-8 and no
// longer than any preset's key. A string the framework made from a file name that is not valid
// UTF-8 fails (see PresetFolderWalk.h); such a key names no preset.
bool isWritablePresetKey (const juce::String& key);

juce::String normalisePresetKey (const juce::String& text);

// The file of a key, or an empty juce::File when the key is refused (among others, a key that is
// not writable, so that the keys that name files are those the listing gives). A bare key is
// returned only when it names an existing file inside the User folder; a key with a folder need
// not exist but must lie inside the presets root.
juce::File resolvePresetFile (const juce::File& presetsRoot, const juce::File& userFolder, const juce::String& key);

// Keys of all ".kov" files below the root (sub-folders only, names that are valid UTF-8 only),
// sorted ignoring letter case.
juce::StringArray listPresetKeys (const juce::File& presetsRoot);

void setParamEntryValue (juce::ValueTree& tree, const juce::String& id, double value);

struct LegacyClipperScan
{
    bool found = false;
    bool on = false;
};

LegacyClipperScan scanLegacyClipperEntry (const juce::XmlElement& element);

// The preset in a file's bytes, checked and completed into the whole parameter tree a load puts
// live; an invalid tree when the preset is refused. Nothing live changes.
juce::ValueTree readPresetData (juce::AudioProcessorValueTreeState& state, const void* data, size_t numBytes);
juce::ValueTree readPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);

// Replaces the whole live parameter tree, "Bypass" included, with the preset in the file.
// Every refusal leaves the live parameters untouched.
bool loadPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);

// The same for a preset file's bytes already in memory.
bool loadPresetData (juce::AudioProcessorValueTreeState& state, const void* data, size_t numBytes);

class PresetManager
{
public:
    // Presets live in <application data>/kovRIX/<productName>/Presets.
    PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName);

    // Same, with the presets root given explicitly.
    PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& productName,
                   const juce::File& presetsRoot);

    static juce::File defaultPresetsRoot (const juce::String& productName);

    const juce::File& getPresetsRoot() const noexcept           { return presetsRoot; }
    const juce::File& getFactoryFolder() const noexcept         { return factoryFolder; }
    const juce::File& getUserFolder() const noexcept            { return userFolder; }
    juce::AudioProcessorValueTreeState& getState() const noexcept { return *parameterState; }

    juce::File resolvePresetFile (const juce::String& key) const;
    juce::StringArray listPresetKeys() const;
    juce::ValueTree readPresetFile (const juce::File& file) const;
    bool loadPresetFile (const juce::File& file);

private:
    juce::AudioProcessorValueTreeState* parameterState;
    juce::File presetsRoot, factoryFolder, userFolder;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
