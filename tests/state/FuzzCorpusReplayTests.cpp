#include <gtest/gtest.h>

#include "support/HangWatchdog.h"
#include "tests/fuzz/FuzzTargets.h"

namespace
{
juce::Array<juce::File> corpus (const char* name)
{
    const auto folder = juce::File (TROVANELLO_SOURCE_DIR).getChildFile ("tests/fuzz/corpus").getChildFile (name);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

// Named the way libFuzzer names what it finds: an input kept as a regression test, which need
// not be accepted, only handled.
bool isRegressionInput (const juce::File& file)
{
    for (const auto* prefix : { "crash-", "timeout-", "oom-", "leak-" })
        if (file.getFileName().startsWith (prefix))
            return true;

    return false;
}

// Far above what one input costs even in a debug build: only a hang gets there.
constexpr std::chrono::seconds replayLimit { 60 };
} // namespace

TEST (FuzzCorpus, StateBlobSeedsKeepTheInvariants)
{
    const auto files = corpus ("state-blob");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        const trovanello::test::HangWatchdog watchdog (("state-blob replay of " + file.getFileName()).toStdString(), replayLimit);
        TrovanelloAudioProcessor processor;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // Every seed holds at least one usable slot, so the fuzzer starts from accepted states.
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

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
    const auto files = corpus ("preset-file");
    ASSERT_FALSE (files.isEmpty());
    ParameterStateHolder holder;

    for (const auto& file : files)
    {
        const trovanello::test::HangWatchdog watchdog (("preset-file replay of " + file.getFileName()).toStdString(), replayLimit);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (trovanello::fuzz::loadArbitraryPreset (holder, static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}
