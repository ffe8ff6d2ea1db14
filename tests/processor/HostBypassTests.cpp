/*
 * Two tests drive the processor through processBlockBypassed, the call made while the host's
 * bypass button is on. The first checks that bypassed blocks allocate nothing and leave the
 * plugin's own Bypass parameter, both comparison slots' dirty masks and the saved state exactly as
 * they were. The second renders the same sine twice in 256-sample blocks, once with a span of
 * host-bypassed blocks and once without. It checks that the output equals the processed render
 * outside that span and the input delayed by the reported latency inside it, with a linear 30 ms
 * crossfade at each edge.
 */
#include "tests/processor/AllocationCounter.h"
#include "tests/processor/EngineRun.h"

#include <gtest/gtest.h>

using namespace trovanello::test;

// What the VST3 wrapper calls while the host's bypass button is on. The audio it gives is tested
// through the built bundle (tests/host); here, what it must leave alone.
TEST (HostBypass, LeavesTheOwnBypassItsDirtyMarkAndTheSavedStateAloneWithoutAllocating)
{
    // Oversampling choice 0 reports zero latency, as the second test checks, and choice 2 does
    // not, so both the undelayed and the delayed paths are covered.
    for (const int choice : { 0, 2 })
    {
        SCOPED_TRACE (choice);
        EngineRun run (48000.0, 2, { { "Oversampling", (float) choice } });
        auto& p = *run.harness;
        p.comparison().captureSlotBaseline (0);
        run.set ("Drive", 20.0f);
        pumpMessages (40);
        const auto maskA = p.comparison().getSlotDirtyMask (0), maskB = p.comparison().getSlotDirtyMask (1);
        // The Drive change after the baseline must leave exactly one bit set in slot 0's mask (1u
        // << 3 = 8); a known dirty mark is what later shows that the bypassed blocks left it
        // alone.
        ASSERT_EQ (maskA, 1u << 3);
        juce::MemoryBlock before;
        p.getStateInformation (before);

        auto input = programme (4096, 48000.0);
        std::vector<float*> channels { input[0].data(), input[1].data() };
        juce::MidiBuffer midi;
        // The three sizes add up to 4096, the programme's length, and include a single-sample
        // block; each block starts again at the buffer's first sample.
        for (const int block : { 512, 1, 3583 })
        {
            juce::AudioBuffer<float> buffer (channels.data(), 2, block);
            const juce::ScopedLock lock (p.getCallbackLock());
            // Arming after taking the lock keeps the lock out of the count; disarm returns the
            // allocations made since arm.
            allocation_counter::arm();
            p.processBlockBypassed (buffer, midi);
            EXPECT_EQ (allocation_counter::disarm(), 0u) << "block " << block;
        }
        // Any message-thread work the bypassed blocks might have raised runs here, before the
        // state is compared.
        pumpMessages (40);

        EXPECT_EQ (run.harness.plainValue ("Bypass"), 0.0f);
        EXPECT_EQ (p.comparison().getSlotDirtyMask (0), maskA);
        EXPECT_EQ (p.comparison().getSlotDirtyMask (1), maskB);
        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (after, before);
    }
}

namespace
{
// Renders the signal in host blocks through processBlock, or through processBlockBypassed for
// the blocks starting in [bypassFrom, bypassTo), as the VST3 wrapper does with its bypass on.
std::vector<float> renderWithHostBypass (EngineRun& run, const std::vector<float>& input, int block, int bypassFrom,
                                         int bypassTo)
{
    // Both channels start as the same signal and are processed in place, so the check at the end
    // expects them to stay equal.
    std::vector<float> left (input), right (input);
    juce::MidiBuffer midi;
    auto& p = *run.harness;
    for (int start = 0; start < (int) input.size(); start += block)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        // The last block is shorter: at 44100 Hz with 256-sample blocks it starts at 44032 and
        // holds 68 samples.
        juce::AudioBuffer<float> buffer (channels, 2, std::min (block, (int) input.size() - start));
        const juce::ScopedLock lock (p.getCallbackLock());
        // A block is bypassed or not as a whole, by its start, which is why the test rounds its
        // engage and release points down to whole blocks.
        if (start >= bypassFrom && start < bypassTo)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
    }
    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (HostBypass, InputDelayedByTheReportedLatencyWithA30MillisecondCrossfade)
{
    constexpr int block = 256;
    for (const double rate : { 44100.0, 96000.0 })
        for (const int choice : { 0, 1, 2 })
        {
            SCOPED_TRACE (::testing::Message() << "choice " << choice << " at " << rate);
            // The output 12 dB down, so the processed and the bypassed signal differ.
            const EngineRun::Settings settings { { "Oversampling", (float) choice }, { "Output", -12.0f }, { "Drive", 40.0f } };
            // Both runs get the same settings, but the reference is rendered with the bypass span
            // starting at its length, so it is never bypassed.
            EngineRun bypassed (rate, 2, settings, block), reference (rate, 2, settings, block);
            const auto latency = bypassed.latency();
            EXPECT_EQ (latency == 0, choice == 0);

            // At 44100 Hz the fade is 1323 samples, and at 96000 Hz it is 2880.
            const auto fade = (int) std::floor (0.03 * rate);   // a linear ramp ends exactly on its last step
            // At 44100 Hz: 0.2 s is 8820 samples, which is 34 whole blocks, so engage is 8704; 0.6
            // s is 26460 samples, which is 103 blocks, so release is 26368.
            const int engage = block * (int) (0.2 * rate / block), release = block * (int) (0.6 * rate / block);
            const auto length = (int) rate;
            const auto input = sine (length, rate, 150.0, 0.5);

            const auto out = renderWithHostBypass (bypassed, input, block, engage, release);
            const auto processed = renderWithHostBypass (reference, input, block, length, length);
            // This is the input shifted by the reported latency, with silence before the first
            // delayed sample.
            const auto aligned = [&] (int i) { return i >= latency ? input[(size_t) (i - latency)] : 0.0f; };

            for (int i = 0; i < engage; ++i)
                ASSERT_EQ (out[(size_t) i], processed[(size_t) i]) << "before engaging, at " << i;
            for (int i = engage + fade; i < release; ++i)
                ASSERT_EQ (out[(size_t) i], aligned (i)) << "bypassed, at " << i;
            for (int i = release + fade; i < length; ++i)
                ASSERT_EQ (out[(size_t) i], processed[(size_t) i]) << "after releasing, at " << i;

            // Within each fade the output is (1 - w) bypassed + w processed, w moving linearly.
            for (const auto& [from, towardsProcessed] : { std::pair { engage, false }, std::pair { release, true } })
            {
                for (int k = 0; k < fade; ++k)
                {
                    const auto i = from + k;
                    const auto difference = processed[(size_t) i] - aligned (i);
                    // Where the two signals nearly agree, the division below would magnify
                    // rounding noise, so those samples are skipped.
                    if (std::abs (difference) < 0.05f)
                        continue;
                    const auto w = (out[(size_t) i] - aligned (i)) / difference;
                    // The step runs from 1/fade to exactly 1 at k = fade - 1. Entering the bypass,
                    // w falls from processed towards bypassed; leaving it, w rises.
                    const auto step = (float) (k + 1) / (float) fade;
                    ASSERT_NEAR (w, towardsProcessed ? step : 1.0f - step, 2.0e-3f) << "fade from " << from << ", step " << k;
                }

                // Around each fade, the output's largestStep may exceed the larger of the
                // processed signal's and the input's by at most 2%, so the crossfade adds no jump
                // of its own.
                const auto ownStep = std::max (largestStep (processed, from - fade, from + 2 * fade), largestStep (input, 0, length));
                EXPECT_LE (largestStep (out, from - 10, from + fade + 10), ownStep * 1.02f);
            }
        }
}
