// The VST3 layer's fuzz seeds (tests/fuzz/corpus/vst3-chunk), each handed to the built bundle
// as the component state of a project: the invariants the fuzzer checks hold, so a committed
// finding stays a regression test of the plug-in as it ships.

#include <gtest/gtest.h>

#include "HostedState.h"

#include "support/AddressSpaceCap.h"
#include "support/FuzzCorpus.h"
#include "support/HangWatchdog.h"

#include <vector>

using trovanello::test::HostState;
using trovanello::test::PreparedPlugin;

namespace
{
std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (FuzzCorpus, Vst3ChunkSeedsKeepTheInvariantsThroughTheBundle)
{
    const auto files = trovanello::test::fuzzCorpus ("vst3-chunk");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock seed;
        ASSERT_TRUE (file.loadFileAsData (seed));

        PreparedPlugin prepared;
        ASSERT_NE (prepared.plugin.instance, nullptr) << prepared.plugin.error;
        const HostState before (*prepared);
        {
            const trovanello::test::HangWatchdog watchdog (("vst3-chunk replay of " + file.getFileName()).toStdString(), trovanello::test::fuzzReplayLimit);
            const trovanello::test::AddressSpaceCap cap;
            prepared.restore (before.withComponent (seed));
        }

        const auto restored = parameterValues (*prepared);
        for (const auto value : restored)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;

        // Every seed that is not a regression input changes what the plug-in writes.
        const HostState after (*prepared);
        if (! trovanello::test::isRegressionInput (file))
        {
            EXPECT_NE (after.component(), before.component());
        }

        // What the layer writes reads back to the same parameters.
        prepared.restore (after.withComponent (after.component()));
        EXPECT_EQ (parameterValues (*prepared), restored);
    }
}
