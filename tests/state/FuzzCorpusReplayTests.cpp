#include <gtest/gtest.h>

#include "support/TestFiles.h"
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
} // namespace

TEST (FuzzCorpus, StateBlobSeedsKeepTheInvariants)
{
    const auto files = corpus ("state-blob");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        TrovanelloAudioProcessor processor;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // Every seed holds at least one usable slot, so the fuzzer starts from accepted states.
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_TRUE (processor.comparison().wasHostStateRestored()) << file.getFileName();

        EXPECT_TRUE (trovanello::fuzz::restoreArbitraryState (processor, static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}

TEST (FuzzCorpus, PresetFileSeedsKeepTheInvariants)
{
    const auto files = corpus ("preset-file");
    ASSERT_FALSE (files.isEmpty());
    trovanello::test::TemporaryFolder scratch;
    ParameterStateHolder holder;

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (trovanello::fuzz::loadArbitraryPreset (holder, scratch / "seed.kov", static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}
