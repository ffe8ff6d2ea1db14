#pragma once

#include <juce_core/juce_core.h>

class PresetManager;

// The preset flows' questions about files on disk.

// What "Delete Current Preset" may do once its confirmation is answered. Only a file inside the
// User folder is ever removed, only for the preset the dialog named, and a key the preset
// manager refuses is a failure rather than a silent success (which would load the default while
// the file stays).

struct PresetDeletionPlan
{
    enum class Action
    {
        refuse,          // the failure dialog; nothing changes
        nothingToDelete, // the preset is already gone: the success steps without removing anything
        removeFile       // remove `file`; the success steps only when that works
    };

    Action action = Action::refuse;
    juce::File file;
};

// namedKey: the key the confirmation named; activeKeyNow: the active slot's key read again now.
PresetDeletionPlan planPresetDeletion (const PresetManager* presets, const juce::String& namedKey,
                                       const juce::String& activeKeyNow);

// A preset file that carries no write permission bit is the user's way of keeping it: deleting
// and overwriting it are refused. Read from the file's mode, so it holds for root as well.
bool isWriteProtectedPresetFile (const juce::File& file);

// The preset display forgets a slot's key whose file has gone (deleted outside the plug-in, or
// never there): true for a non-empty key that does not resolve to an existing file.
bool isPresetFileGone (const PresetManager* presets, const juce::String& key);
