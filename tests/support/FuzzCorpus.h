#pragma once

// The fuzz targets' committed seeds (tests/fuzz/corpus/<target>), which the normal test run
// replays through the same code the fuzzers feed.

#include <juce_core/juce_core.h>

#include <chrono>

namespace trovanello::test
{
// A target's seed files, in name order.
inline juce::Array<juce::File> fuzzCorpus (const char* target)
{
    const auto folder = juce::File (TROVANELLO_SOURCE_DIR).getChildFile ("tests/fuzz/corpus").getChildFile (target);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

// Named the way libFuzzer names what it finds: an input kept as a regression test, which need
// not be accepted, only handled.
inline bool isRegressionInput (const juce::File& file)
{
    for (const auto* prefix : { "crash-", "timeout-", "oom-", "leak-" })
        if (file.getFileName().startsWith (prefix))
            return true;

    return false;
}

// Far above what one input costs even in a debug build: only a hang gets there.
inline constexpr std::chrono::seconds fuzzReplayLimit { 60 };
} // namespace trovanello::test
