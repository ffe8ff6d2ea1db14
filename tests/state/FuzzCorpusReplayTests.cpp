/*
 * Replays each stored fuzz corpus input through the same entry points the fuzz targets use, under
 * a per-input hang watchdog. Each state blob goes to a fresh processor, and every seed that is not
 * a regression input must also be accepted as host state. All preset files share one
 * ParameterStateHolder, so each load starts from whatever the previous one left.
 */
#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"
#include "support/HangWatchdog.h"
#include "tests/fuzz/FuzzTargets.h"

using trovanello::test::fuzzCorpus;
using trovanello::test::fuzzReplayLimit;
using trovanello::test::isRegressionInput;

TEST (FuzzCorpus, StateBlobSeedsKeepTheInvariants)
{
    const auto files = fuzzCorpus ("state-blob");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        // The watchdog lives for one iteration, so each input gets its own time limit and its own
        // name in any hang report.
        const trovanello::test::HangWatchdog watchdog (("state-blob replay of " + file.getFileName()).toStdString(), fuzzReplayLimit);
        TrovanelloAudioProcessor processor;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // Every seed holds at least one usable slot, so the fuzzer starts from accepted states.
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

        // Regression inputs may be rejected; they only need to keep the invariants checked below.
        if (! isRegressionInput (file))
        {
            EXPECT_TRUE (processor.comparison().wasHostStateRestored()) << file.getFileName();
        }

        EXPECT_TRUE (trovanello::fuzz::restoreArbitraryState (processor, static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}

TEST (FuzzCorpus, PresetFileSeedsKeepTheInvariants)
{
    const auto files = fuzzCorpus ("preset-file");
    ASSERT_FALSE (files.isEmpty());
    ParameterStateHolder holder;

    for (const auto& file : files)
    {
        const trovanello::test::HangWatchdog watchdog (("preset-file replay of " + file.getFileName()).toStdString(), fuzzReplayLimit);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (trovanello::fuzz::loadArbitraryPreset (holder, static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}
