#include "state/UserPresetSave.h"

#include "state/PresetManager.h"
#include "state/TemporaryFileWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    constexpr int kMaxPresetNameLength = 64;
    constexpr size_t kPresetStreamBufferSize = 32768;

    const char* const kInvalidNameMessage = "Preset name is invalid.";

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
}

juce::String sanitisePresetName (const juce::String& typedName, juce::String& message)
{
    message.clear();

    auto refuse = [&message]
    {
        message = kInvalidNameMessage;
        return juce::String();
    };

    auto name = typedName.trim();

    if (name.endsWithIgnoreCase (".kov"))
        name = name.dropLastCharacters (4).trim();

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
        return refuse();

    if (name.length() > kMaxPresetNameLength)
    {
        name = withoutTrailingWhitespaceAndDots (name.substring (0, kMaxPresetNameLength));

        if (isRefusedDotName (name))
            return refuse();
    }

    if (isReservedDeviceName (name))
        return refuse();

    return name;
}

PresetSaveResult saveUserPreset (PresetManager& presets, const juce::String& typedName,
                                 juce::String& savedKey)
{
    savedKey.clear();

    juce::String message;
    const auto clean = sanitisePresetName (typedName, message);

    if (clean.isEmpty())
        return { presetNameOrPathRefused, message.isNotEmpty() ? message : juce::String (kInvalidNameMessage) };

    const auto key = "User/" + clean;
    auto result = savePresetToRelativePath (presets, key);

    if (result.wasSaved())
        savedKey = key;

    return result;
}

PresetSaveResult savePresetToRelativePath (PresetManager& presets, const juce::String& relativePath)
{
    auto key = normalisePresetKey (relativePath);

    if (! key.containsChar ('/'))
        key = "User/" + key;

    if (! key.startsWithIgnoreCase ("User/"))
        return makeResult (presetNameOrPathRefused, "Preset must live under User/.");

    if (key.startsWithChar ('/') || key.contains ("..") || key.containsChar (':'))
        return makeResult (presetNameOrPathRefused, "Preset path contains invalid characters.");

    // A key naming a folder ("User/") would write a nameless, hidden ".kov" file.
    const auto file = key.endsWithChar ('/') ? juce::File()
                                             : presets.getPresetsRoot().getChildFile (key + ".kov");

    if (file == juce::File() || ! file.isAChildOf (presets.getUserFolder()))
        return makeResult (presetNameOrPathRefused, "Resolved user preset path is invalid.");

    auto result = writePresetFile (presets, file);

    if (! result.wasSaved())
        return result;

    if (! file.existsAsFile())
        return makeResult (presetTargetNotReplaced, "We couldn't save your preset. Please try again.");

    return {};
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
