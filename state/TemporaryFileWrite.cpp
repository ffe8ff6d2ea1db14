#include "state/TemporaryFileWrite.h"

namespace
{
    juce::File makeTemporarySibling (const juce::File& target, TemporaryFileVisibility visibility)
    {
        const auto prefix = (visibility == TemporaryFileVisibility::hidden ? "." : "")
                          + target.getFileName() + "-"
                          + juce::String::toHexString (juce::Random().nextInt());
        return target.getParentDirectory().getNonexistentChildFile (prefix, ".tmp", false);
    }
}

bool ensureParentFolderExists (const juce::File& target)
{
    const auto parent = target.getParentDirectory();

    if (parent.isDirectory())
        return true;

    return parent.createDirectory().wasOk() && parent.isDirectory();
}

bool canWriteTarget (const juce::File& target)
{
    return target.existsAsFile() ? target.hasWriteAccess()
                                 : target.getParentDirectory().hasWriteAccess();
}

TemporaryWriteOutcome writeViaTemporaryFile (const juce::File& target,
                                             const void* bytes,
                                             size_t numBytes,
                                             TemporaryFileVisibility visibility,
                                             size_t streamBufferSize)
{
    const auto temporary = makeTemporarySibling (target, visibility);
    const juce::TemporaryFile temporaryFile (target, temporary);   // deletes it on every path

    {
        juce::FileOutputStream out (temporary, streamBufferSize);

        if (! out.openedOk())
            return TemporaryWriteOutcome::notOpened;

        const auto wrote = out.write (bytes, numBytes);
        out.flush();

        if (! wrote || out.getStatus().failed())
            return TemporaryWriteOutcome::writeFailed;
    }

    // A short write (a full disk, a file-size limit) leaves the stream's status clean, so the
    // length is what proves the whole content arrived before it may replace anything.
    if (! temporary.existsAsFile() || temporary.getSize() != (juce::int64) numBytes)
        return TemporaryWriteOutcome::writeFailed;

    return temporaryFile.overwriteTargetFileWithTemporary() ? TemporaryWriteOutcome::written
                                                             : TemporaryWriteOutcome::notReplaced;
}
