#pragma once

#include <juce_core/juce_core.h>

// The walk below a presets root that the preset listing and its folder stamp share.
//
// Entries whose names are not valid UTF-8 are left out, folders with everything below them
// included. No key text names such a file again: the framework decodes such a name into
// characters that a saved state cannot hold (a lone surrogate, a code point above U+10FFFF) or
// that name another file once written (FF FE reads back as U+000F U+000E, the overlong C0 BC as
// "<"). Its directory iterator also overflows the string it makes of some of these names (one
// starting with C0 80), so the names are checked before any framework string exists.
//
// Links to folders are followed, but every folder is walked once: the folders reached without a
// link come first and keep their own paths, so a link loop ends and a link back into the tree
// adds nothing.
struct PresetFolderContents
{
    juce::Array<juce::File> folders;      // every folder below the root, the root not included
    juce::StringArray presetFiles;        // paths relative to the root, "/" between folders, of
                                          // every entry that is not a folder and ends in ".kov"
};

PresetFolderContents walkPresetFolders (const juce::File& presetsRoot);
