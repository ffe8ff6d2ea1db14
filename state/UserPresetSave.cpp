#include "state/UserPresetSave.h"

#include "state/PresetManager.h"
#include "state/TemporaryFileWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
    constexpr int kMaxPresetNameLength = 64;
    constexpr size_t kPresetStreamBufferSize = 32768;

    const char* const kInvalidNameMessage = "Preset name is invalid.";
    const char* const kPresetExtension = ".kov";

    PresetSaveResult makeResult (int code, const char* message)
    {
        return { code, juce::String (message) };
    }

    bool isRefusedDotName (const juce::String& name)
    {
        return name.isEmpty() || name == "." || name == "..";
    }

    juce::String withoutTrailingSpacesAndDots (juce::String name)
    {
        while (name.endsWithChar (' ') || name.endsWithChar ('.'))
            name = name.dropLastCharacters (1);

        return name.trim();
    }

    juce::String withoutTrailingWhitespaceAndDots (juce::String name)
    {
        while (name.endsWithChar ('.')
               || (name.isNotEmpty() && juce::CharacterFunctions::isWhitespace (name.getLastCharacter())))
            name = name.dropLastCharacters (1);

        return name.trim();
    }

    // Names Windows reserves for devices, whatever extension follows them.
    bool isReservedDeviceName (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        return stem.length() == 4
            && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
            && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
    }

    bool isForbiddenInFileName (juce::juce_wchar c)
    {
        return c < 32 || juce::String ("\"*/:<>?\\|").containsChar (c);
    }

    // One round of the name rules; empty when the name is refused.
    juce::String cleanPresetNameOnce (const juce::String& typedName)
    {
        auto name = typedName.trim();

        if (name.endsWithIgnoreCase (kPresetExtension))
            name = name.dropLastCharacters ((int) std::strlen (kPresetExtension)).trim();

        juce::String cleaned;

        for (auto p = name.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            cleaned += isForbiddenInFileName (c) ? (juce::juce_wchar) ' ' : c;
        }

        name = cleaned.trim();

        while (name.contains ("  "))
            name = name.replace ("  ", " ");

        name = withoutTrailingSpacesAndDots (name.trim());

        if (isRefusedDotName (name))
            return {};

        if (name.length() > kMaxPresetNameLength)
        {
            name = withoutTrailingWhitespaceAndDots (name.substring (0, kMaxPresetNameLength));

            if (isRefusedDotName (name))
                return {};
        }

        if (isReservedDeviceName (name))
            return {};

        return name;
    }

    // The file system's limit for one file name, in bytes.
    bool fitsFileNameLimit (const juce::String& name)
    {
        constexpr size_t kMaxFileNameBytes = 255;
        return name.getNumBytesAsUTF8() + std::strlen (kPresetExtension) <= kMaxFileNameBytes;
    }

    UserPresetTarget refusedTarget (int code, const juce::String& message)
    {
        UserPresetTarget target;
        target.refusal = { code, message };
        return target;
    }

    // The file a relative path saves to, or why it may not.
    UserPresetTarget findTargetOfRelativePath (const PresetManager& presets, const juce::String& relativePath)
    {
        auto key = normalisePresetKey (relativePath);

        if (! key.containsChar ('/'))
            key = "User/" + key;

        if (! key.startsWithIgnoreCase ("User/"))
            return refusedTarget (presetNameOrPathRefused, "Preset must live under User/.");

        if (key.startsWithChar ('/') || key.contains ("..") || key.containsChar (':'))
            return refusedTarget (presetNameOrPathRefused, "Preset path contains invalid characters.");

        // A key naming a folder ("User/") would write a nameless, hidden ".kov" file.
        const auto file = key.endsWithChar ('/') ? juce::File()
                                                 : presets.getPresetsRoot().getChildFile (key + kPresetExtension);

        if (file == juce::File() || ! file.isAChildOf (presets.getUserFolder()))
            return refusedTarget (presetNameOrPathRefused, "Resolved user preset path is invalid.");

        UserPresetTarget target;
        target.refusal = {};
        target.key = key;
        target.name = key.fromLastOccurrenceOf ("/", false, false);
        target.file = file;
        return target;
    }
}

juce::String sanitisePresetName (const juce::String& typedName, juce::String& message)
{
    message.clear();

    // One round can leave a name that another would change ("Lead..kov." loses its dots and then
    // ends in ".kov"), so clean until nothing changes: cleaning a clean name must give it back, or
    // the name checked is not the name saved. After the first round every change shortens the name.
    auto name = cleanPresetNameOnce (typedName);

    for (juce::String previous; name.isNotEmpty() && name != previous;)
    {
        previous = name;
        name = cleanPresetNameOnce (previous);
    }

    if (name.isEmpty() || ! fitsFileNameLimit (name))
    {
        message = kInvalidNameMessage;
        return {};
    }

    return name;
}

UserPresetTarget findUserPresetTarget (const PresetManager& presets, const juce::String& typedName)
{
    juce::String message;
    const auto clean = sanitisePresetName (typedName, message);

    if (clean.isEmpty())
        return refusedTarget (presetNameOrPathRefused, message);

    return findTargetOfRelativePath (presets, "User/" + clean);
}

PresetSaveResult saveUserPreset (PresetManager& presets, const UserPresetTarget& target)
{
    if (! target.refusal.wasSaved())
        return target.refusal;

    auto result = writePresetFile (presets, target.file);

    if (! result.wasSaved())
        return result;

    if (! target.file.existsAsFile())
        return makeResult (presetTargetNotReplaced, "We couldn't save your preset. Please try again.");

    return {};
}

PresetSaveResult saveUserPreset (PresetManager& presets, const juce::String& typedName,
                                 juce::String& savedKey)
{
    savedKey.clear();

    const auto target = findUserPresetTarget (presets, typedName);
    auto result = saveUserPreset (presets, target);

    if (result.wasSaved())
        savedKey = target.key;

    return result;
}

PresetSaveResult savePresetToRelativePath (PresetManager& presets, const juce::String& relativePath)
{
    return saveUserPreset (presets, findTargetOfRelativePath (presets, relativePath));
}

PresetSaveResult preparePresetTarget (const juce::File& target)
{
    if (! ensureParentFolderExists (target))
        return makeResult (presetParentFolderNotCreated, "Failed to create preset parent directory.");

    if (! canWriteTarget (target))
        return makeResult (presetWriteAccessDenied, "Write access denied for preset target.");

    return {};
}

PresetSaveResult writePresetFile (PresetManager& presets, const juce::File& target)
{
    auto result = preparePresetTarget (target);

    if (! result.wasSaved())
        return result;

    // copyState flushes the parameter values into the tree under the state's own lock.
    auto state = presets.getState().copyState();
    state.removeProperty ("isStateA", nullptr);

    const auto xml = state.createXml();

    if (xml == nullptr)
        return makeResult (presetStateNotSerialised, "Could not serialise preset state.");

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // What we save must load again. The indented format makes a tree larger than the compact
    // form it was checked in when loaded: one carrying a long attribute of another writer can
    // grow past the size a preset file may have.
    if (! readPresetData (presets.getState(), text.getData(), text.getDataSize()).isValid())
        return makeResult (presetStateNotSerialised, "Could not serialise preset state.");

    switch (writeViaTemporaryFile (target, text.getData(), text.getDataSize(),
                                   TemporaryFileVisibility::visible, kPresetStreamBufferSize))
    {
        case TemporaryWriteOutcome::notOpened:
            return makeResult (presetTemporaryFileNotOpened, "Failed to open temporary preset file.");
        case TemporaryWriteOutcome::writeFailed:
            return makeResult (presetTemporaryWriteFailed, "Failed while writing temporary preset file.");
        case TemporaryWriteOutcome::notReplaced:
            break;
        case TemporaryWriteOutcome::written:
            if (target.existsAsFile() && target.getSize() > 0)
                return {};
            break;
    }

    return makeResult (presetTargetNotReplaced, "Failed to replace preset target with temporary file.");
}
