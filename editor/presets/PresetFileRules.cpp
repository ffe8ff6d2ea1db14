#include "editor/presets/PresetFileRules.h"

#include "state/PresetManager.h"

#if JUCE_WINDOWS
#else
 #include <sys/stat.h>
#endif

bool isWriteProtectedPresetFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile() && ! file.hasWriteAccess();
   #else
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
   #endif
}

PresetDeletionPlan planPresetDeletion (const PresetManager* presets, const juce::String& namedKey,
                                       const juce::String& activeKeyNow)
{
    using Action = PresetDeletionPlan::Action;

    // A host restore behind the open dialog may have changed the preset: delete only what was named.
    if (presets == nullptr || activeKeyNow != namedKey || activeKeyNow.isEmpty())
        return {};

    if (activeKeyNow.contains ("..") || activeKeyNow.containsChar (':'))
        return {};

    const auto file = presets->resolvePresetFile (activeKeyNow);

    if (file == juce::File())
    {
        // The manager resolves a bare key only to an existing User file: none means it is gone.
        if (normalisePresetKey (activeKeyNow).containsChar ('/'))
            return {};

        return { Action::nothingToDelete, {} };
    }

    if (! file.existsAsFile())
        return { Action::nothingToDelete, {} };

    if (! file.isAChildOf (presets->getUserFolder()) || isWriteProtectedPresetFile (file))
        return {};

    return { Action::removeFile, file };
}

bool isPresetFileGone (const PresetManager* presets, const juce::String& key)
{
    return presets != nullptr && key.isNotEmpty() && ! presets->resolvePresetFile (key).existsAsFile();
}
