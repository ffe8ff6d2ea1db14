#include "state/FactoryPresets.h"

#include "state/EmbeddedResources.h"
#include "state/TemporaryFileWrite.h"
#include "state/UntrustedXml.h"

#include <cstring>

std::atomic<bool> presetInstallHadProblems { false };

namespace
{
    constexpr size_t kInstallStreamBufferSize = 32768;
    constexpr size_t kEmbeddedPresetStreamBufferSize = 8192;

    // The manifest is a small text file; anything bigger was not written by us and is ignored
    // rather than read into memory.
    constexpr size_t kManifestSizeLimit = 1 << 20;

    // Switched once by the first preset manager in the process; never reset.
    std::atomic<bool> oncePerProcessPassDone { false };

    struct EmbeddedBytes
    {
        const char* data = nullptr;
        int size = 0;

        bool isUsable() const noexcept { return data != nullptr && size > 0; }
    };

    EmbeddedBytes findEmbedded (const juce::String& identifier)
    {
        EmbeddedBytes bytes;
        bytes.data = findEmbeddedResource (identifier.toRawUTF8(), bytes.size);
        return bytes;
    }

    // By the name a preset is shipped under: its identifier first, else the source file name
    // it was embedded from.
    EmbeddedBytes findShippedPresetData (const juce::String& fileName)
    {
        auto bytes = findEmbedded (fileName);

        if (bytes.isUsable())
            return bytes;

        for (int i = 0; i < kNumEmbeddedResources; ++i)
            if (fileName.equalsIgnoreCase (juce::String::fromUTF8 (kEmbeddedResourceSourceFileNames[i])))
                return findEmbedded (juce::String::fromUTF8 (kEmbeddedResourceIdentifiers[i]));

        return {};
    }

    bool isSafeShippedPath (const juce::String& relativePath)
    {
        const auto path = normaliseRelativePath (relativePath);

        return path.isNotEmpty()
            && path.containsChar ('/')
            && ! path.endsWithChar ('/')
            && ! path.contains ("..")
            && ! path.containsChar (':')
            && ! path.startsWithIgnoreCase ("User/");
    }

    // A manifest line is only a hint: the file it names is removed only when it really is a
    // factory preset file we did not just install (a line such as "./User/x.kov" passes every
    // text test and would otherwise reach a user's preset).
    bool isWithdrawnFactoryFile (const juce::File& candidate,
                                 const juce::File& factoryFolder,
                                 const juce::Array<juce::File>& installedFiles)
    {
        return candidate.isAChildOf (factoryFolder)
            && candidate.getFileName().endsWith (".kov")
            && ! installedFiles.contains (candidate)
            && candidate.existsAsFile();
    }

    // A manifest that is not shortest-form UTF-8 was not written by us and is ignored as a whole:
    // the framework would read an overlong "/" as a folder separator in the checks, while the
    // file system sees a plain name.
    juce::StringArray readManifestLines (const juce::File& manifest)
    {
        juce::StringArray lines;
        juce::MemoryBlock bytes;

        if (readUntrustedFileBytes (manifest, bytes, kManifestSizeLimit)
            && isShortestFormUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
            lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));

        return lines;
    }

    bool hadProblems (const ShippedPresetInstallReport& report)
    {
        return report.resourcesMissing > 0 || report.writeFailures > 0
            || report.deleteFailures > 0 || ! report.manifestWritten;
    }

    // The flag must tell the truth however the installer is left, an exception included.
    struct ProblemFlagOnExit
    {
        const ShippedPresetInstallReport& report;
        ~ProblemFlagOnExit() { presetInstallHadProblems.store (hadProblems (report)); }
    };

    bool writeManifest (const juce::File& manifest, juce::StringArray paths)
    {
        paths.sortNatural();
        auto text = paths.joinIntoString ("\n");

        if (text.isNotEmpty())
            text << "\n";

        if (text.isEmpty())   // an empty list is an empty file
            return ensureParentFolderExists (manifest)
                && writeViaTemporaryFile (manifest, "", 0, TemporaryFileVisibility::visible,
                                          kInstallStreamBufferSize) == TemporaryWriteOutcome::written;

        return writeFileViaTemporary (manifest, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

std::vector<ShippedPreset> makeShippedPresetList()
{
    static const char* const fileNames[] = {
        "808 & Bass Smasher.kov", "808 Juice.kov", "A Taste Of Diode.kov", "A Taste Of Tube.kov",
        "Default.kov", "Dirty Sides.kov", "Get That Loop Singing.kov", "Kick Clip.kov",
        "Master Push.kov", "Mix Bus Centre Focus.kov", "Sample Revitalised.kov",
        "Smashed Rooms.kov", "Snare Crack.kov", "Subtle Tube Colour.kov", "Tracking Drums.kov",
        "Very Excited Bass.kov"
    };

    std::vector<ShippedPreset> presets;

    for (auto* name : fileNames)
        presets.push_back ({ name, juce::String ("Factory/") + name });

    return presets;
}

juce::StringArray makeLegacyPresetFileNames()
{
    return { "808 & Bass Smasher.kov", "808 Juice.kov", "A Taste Of Diode.kov",
             "A Taste Of Hard Clipping.kov", "A Taste Of Soft Clipping.kov", "A Taste Of Tube.kov",
             "Dirty Sides.kov", "Get That Loop Singing.kov", "Kick Clip.kov", "Master Push.kov",
             "Mix Bus Centre Focus.kov", "Sample Revitalised.kov", "Smashed Rooms.kov",
             "Snare Crack.kov", "Subtle Tube Colour.kov", "Tracking Drums.kov",
             "Very Excited Bass.kov" };
}

juce::String makeResourceName (const juce::String& fileName)
{
    juce::String name;
    name.preallocateBytes (fileName.getNumBytesAsUTF8() + 1);

    for (auto p = fileName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? c : (juce::juce_wchar) '_';
    }

    if (name.isNotEmpty() && juce::CharacterFunctions::isDigit (name[0]))
        name = "_" + name;

    return name;
}

juce::String normaliseRelativePath (const juce::String& path)
{
    auto result = path.trim().replaceCharacter ('\\', '/');

    while (result.startsWithChar ('/'))
        result = result.substring (1);

    while (result.contains ("//"))
        result = result.replace ("//", "/");

    return result;
}

bool fileHasSameBytes (const juce::File& file, const void* bytes, size_t length)
{
    // Read with the length as the cap: a file that grew since its size was read is refused.
    juce::MemoryBlock contents;

    return bytes != nullptr && length > 0
        && readUntrustedFileBytes (file, contents, length)
        && contents.getSize() == length
        && std::memcmp (contents.getData(), bytes, length) == 0;
}

bool writeFileViaTemporary (const juce::File& file, const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return false;

    if (! ensureParentFolderExists (file) || ! file.getParentDirectory().hasWriteAccess())
        return false;

    return writeViaTemporaryFile (file, bytes, length, TemporaryFileVisibility::visible,
                                  kInstallStreamBufferSize) == TemporaryWriteOutcome::written
        && file.existsAsFile()
        && file.getSize() == (juce::int64) length;
}

bool writeEmbeddedPreset (const juce::File& target, const juce::String& fileName, bool overwrite)
{
    if (! overwrite && target.existsAsFile())
        return true;

    const auto data = findEmbedded (makeResourceName (fileName));

    if (! data.isUsable())
        return false;

    if (! ensureParentFolderExists (target) || ! canWriteTarget (target))
        return false;

    return writeViaTemporaryFile (target, data.data, (size_t) data.size,
                                  TemporaryFileVisibility::hidden,
                                  kEmbeddedPresetStreamBufferSize) == TemporaryWriteOutcome::written
        && target.existsAsFile()
        && target.getSize() > 0;
}

ShippedPresetInstallReport installShippedPresets (const juce::File& presetsRoot,
                                                  const std::vector<ShippedPreset>& presets)
{
    ShippedPresetInstallReport report;
    const ProblemFlagOnExit setFlagOnExit { report };

    if (! presetsRoot.isDirectory())
        (void) presetsRoot.createDirectory();   // may race with another instance creating it

    const auto rootUsable = presetsRoot.isDirectory() && presetsRoot.hasWriteAccess();

    if (! rootUsable)
    {
        report.writeFailures = 1;
        return report;
    }

    const auto manifest = presetsRoot.getChildFile (kShippedPresetManifestName);
    const auto oldManifestLines = readManifestLines (manifest);

    juce::StringArray newManifestPaths;
    juce::Array<juce::File> installedFiles;

    for (const auto& preset : presets)
    {
        const auto relativePath = normaliseRelativePath (preset.relativePath);

        if (! isSafeShippedPath (relativePath))
        {
            ++report.writeFailures;
            continue;
        }

        newManifestPaths.addIfNotAlreadyThere (relativePath);

        const auto data = findShippedPresetData (preset.fileName);

        if (! data.isUsable())
        {
            ++report.resourcesMissing;
            continue;
        }

        const auto target = presetsRoot.getChildFile (relativePath);

        if (! target.isAChildOf (presetsRoot))
        {
            ++report.writeFailures;
            continue;
        }

        installedFiles.addIfNotAlreadyThere (target);

        if (fileHasSameBytes (target, data.data, (size_t) data.size))
            continue;   // current: left alone, its modification time included

        if (! writeFileViaTemporary (target, data.data, (size_t) data.size)
            || ! fileHasSameBytes (target, data.data, (size_t) data.size))
            ++report.writeFailures;
    }

    // Clean-up and a new manifest only after a complete installation; otherwise the old
    // manifest stays and the next instance tries again.
    if (report.resourcesMissing > 0 || report.writeFailures > 0)
        return report;

    const auto factoryFolder = presetsRoot.getChildFile ("Factory");

    for (const auto& line : oldManifestLines)
    {
        const auto relativePath = normaliseRelativePath (line);

        if (! isSafeShippedPath (relativePath) || newManifestPaths.contains (relativePath))
            continue;

        const auto candidate = presetsRoot.getChildFile (relativePath);

        if (isWithdrawnFactoryFile (candidate, factoryFolder, installedFiles)
            && ! candidate.deleteFile())
            ++report.deleteFailures;
    }

    if (report.deleteFailures > 0)
        return report;

    report.manifestWritten = writeManifest (manifest, newManifestPaths);

    if (! report.manifestWritten)
        ++report.writeFailures;

    return report;
}

void prepareShippedPresets (const juce::File& presetsRoot)
{
    const auto factoryFolder = presetsRoot.getChildFile ("Factory");
    auto expected = false;

    if (oncePerProcessPassDone.compare_exchange_strong (expected, true))
    {
        writeEmbeddedPreset (factoryFolder.getChildFile ("Default.kov"), "Default.kov", true);

        for (const auto& name : makeLegacyPresetFileNames())
            writeEmbeddedPreset (factoryFolder.getChildFile (name), name, false);
    }

    installShippedPresets (presetsRoot, makeShippedPresetList());
}
