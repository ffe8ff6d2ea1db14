#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Writes a file so that a reader never sees it half-written: the bytes go into a temporary
// sibling first, are checked, and only then replace the target in one rename.
enum class TemporaryWriteOutcome
{
    written,
    notOpened,    // the temporary file could not be created
    writeFailed,  // the stream failed, or the temporary file is not as long as the data
    notReplaced   // the target could not be replaced by the temporary file
};

enum class TemporaryFileVisibility { visible, hidden };

// The target's parent folder must exist. The temporary file has a short name that is not the
// target's, never ends in the target's extension (a stray one left by a crash must not look like
// a preset) and never remains.
TemporaryWriteOutcome writeViaTemporaryFile (const juce::File& target,
                                             const void* bytes,
                                             size_t numBytes,
                                             TemporaryFileVisibility visibility,
                                             size_t streamBufferSize);

// The same for content a writer streams out: `writeContent` writes it into the temporary file and
// returns false when any of its writes did not complete (the stream's own status is checked as
// well). When the write fails, `failureReason` (if given) receives the system's words for it.
TemporaryWriteOutcome writeViaTemporaryFile (const juce::File& target,
                                             TemporaryFileVisibility visibility,
                                             size_t streamBufferSize,
                                             const std::function<bool (juce::FileOutputStream&)>& writeContent,
                                             juce::String* failureReason = nullptr);

// Creates the parent folder when it is missing; true when it then exists as a folder.
bool ensureParentFolderExists (const juce::File& target);

// Write access on the target when it exists as a file, else on its parent folder.
bool canWriteTarget (const juce::File& target);
