#include "state/TemporaryFileWrite.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace
{
    // Unique per write within the process (instances may install at the same time); the clock
    // separates processes. No shared random generator: seeding one is not thread-safe.
    juce::String makeTemporaryTag()
    {
        static std::atomic<juce::uint32> writeCounter { 0 };
        return juce::String::toHexString (juce::Time::getHighResolutionTicks()) + "-"
             + juce::String (writeCounter.fetch_add (1, std::memory_order_relaxed));
    }

    // One rename that replaces the target. The framework's replace deletes the target first when
    // it found none, which can remove a file another instance installed a moment before.
    // Leaves the system's words for a failure in `failureReason`.
    bool replaceInOneStep (const juce::File& temporary, const juce::File& target, juce::String& failureReason)
    {
        const auto from = std::filesystem::u8path (temporary.getFullPathName().toRawUTF8());
        const auto to = std::filesystem::u8path (target.getFullPathName().toRawUTF8());

        // A few tries, as a scanner or indexer may hold the target open for a moment.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            std::error_code error;
            std::filesystem::rename (from, to, error);

            if (! error)
                return true;

            failureReason = juce::String (error.message());
            juce::Thread::sleep (100);
        }

        return false;
    }

    // A short name of its own: one made from a target name near the file system's 255-byte limit
    // would pass it, and the write would fail although the target itself fits.
    juce::File makeTemporarySibling (const juce::File& target, TemporaryFileVisibility visibility)
    {
        const auto prefix = juce::String (visibility == TemporaryFileVisibility::hidden ? "." : "")
                          + "writing-" + makeTemporaryTag();
        return target.getParentDirectory().getNonexistentChildFile (prefix, ".tmp", false);
    }
}

bool ensureParentFolderExists (const juce::File& target)
{
    const auto parent = target.getParentDirectory();

    if (parent.isDirectory())
        return true;

    // Another instance may create the same folder at this moment; what counts is that it exists.
    (void) parent.createDirectory();
    return parent.isDirectory();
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
    return writeViaTemporaryFile (target, visibility, streamBufferSize, [bytes, numBytes] (juce::FileOutputStream& out)
    {
        const auto wrote = out.write (bytes, numBytes);
        out.flush();

        // A short write (a full disk, a file-size limit) leaves the stream's status clean, so the
        // length is what proves the whole content arrived before it may replace anything.
        return wrote && out.getFile().existsAsFile() && out.getFile().getSize() == (juce::int64) numBytes;
    });
}

TemporaryWriteOutcome writeViaTemporaryFile (const juce::File& target,
                                             TemporaryFileVisibility visibility,
                                             size_t streamBufferSize,
                                             const std::function<bool (juce::FileOutputStream&)>& writeContent,
                                             juce::String* failureReason)
{
    juce::String unused;
    auto& reason = failureReason != nullptr ? *failureReason : unused;

    const auto temporary = makeTemporarySibling (target, visibility);
    const juce::TemporaryFile removeOnExit (target, temporary);   // no temporary file outlives the write

    {
        juce::FileOutputStream out (temporary, streamBufferSize);

        if (! out.openedOk())
        {
            reason = out.getStatus().getErrorMessage();
            return TemporaryWriteOutcome::notOpened;
        }

        const auto wrote = writeContent (out);
        out.flush();

        if (! wrote || out.getStatus().failed())
        {
            reason = out.getStatus().getErrorMessage();
            return TemporaryWriteOutcome::writeFailed;
        }
    }

    return replaceInOneStep (temporary, target, reason) ? TemporaryWriteOutcome::written
                                                        : TemporaryWriteOutcome::notReplaced;
}
