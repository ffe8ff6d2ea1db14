#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// One factory preset the plug-in ships: its file name and its path below the presets root.
struct ShippedPreset
{
    juce::String fileName;
    juce::String relativePath;
};

struct ShippedPresetInstallReport
{
    int resourcesMissing = 0;
    int writeFailures = 0;
    int deleteFailures = 0;
    bool manifestWritten = false;
};

// Lists, below the presets root, what the last complete installation wrote or found current,
// so a later version can remove presets it no longer ships.
inline constexpr const char* kShippedPresetManifestName = ".kovRIX-shipped-presets-v1.txt";

// Whether the most recent installation in this process had any problem; the preset browser
// shows a notice while it is set. Shared by every instance.
extern std::atomic<bool> presetInstallHadProblems;

std::vector<ShippedPreset> makeShippedPresetList();

// File names of the previous preset set, written once per process when missing.
juce::StringArray makeLegacyPresetFileNames();

juce::String makeResourceName (const juce::String& fileName);
juce::String normaliseRelativePath (const juce::String& path);

bool fileHasSameBytes (const juce::File& file, const void* bytes, size_t length);
bool writeFileViaTemporary (const juce::File& file, const void* bytes, size_t length);
bool writeEmbeddedPreset (const juce::File& target, const juce::String& fileName, bool overwrite);

ShippedPresetInstallReport installShippedPresets (const juce::File& presetsRoot,
                                                  const std::vector<ShippedPreset>& presets);

// What every new preset manager runs once its folders exist: the first call in the process
// also rewrites Factory/Default.kov and writes missing legacy presets; every call then brings
// the Factory folder in line with the shipped presets.
void prepareShippedPresets (const juce::File& presetsRoot);
