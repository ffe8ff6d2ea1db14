#include "tests/processor/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trovanello::test;

// The tuning block reaches the kernel inside the chunk chain: with the drive switch off, full drive
// is a plain clamp at the ceiling with 0 dB auto-gain; switched on again, the curve is back.
TEST (KernelInEngine, DriveSwitchOffTurnsFullDriveIntoAPlainClamp)
{
    const double rate = 48000.0;
    const auto k = juce::Decibels::decibelsToGain (-6.0f - 0.0001f);
    const auto input = sine (4800, rate, 440.0, 1.2);

    for (const int mode : { 0, 1, 2, 3, 7, 8 }) // the modes without the 15 Hz filter
    {
        SCOPED_TRACE (mode);
        EngineRun run (rate, 2, { { "Oversampling", 0.0f }, { "Drive", 100.0f }, { "ClipMode", (float) mode },
                                  { "Ceiling", -6.0f }, { "SafeLimiterMode", 0.0f } });
        run.harness->tuning().setDriveOn (false);
        const auto out = run.process ({ input, input }, 480);
        EXPECT_EQ (run.harness->engine.getControls().autoGain[0], 1.0f);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto clamped = juce::jlimit (-k, k, input[i]);
            ASSERT_NEAR (out[0][i], clamped, 3.0e-7f) << i;
        }

        run.harness->tuning().setDriveOn (true);
        const auto driven = run.process ({ input, input }, 480);
        EXPECT_NEAR (run.harness->engine.getControls().autoGain[0],
                     juce::Decibels::decibelsToGain (run.harness->tuning().getModeAutoGainDb (mode)), 1.0e-6f);
        float difference = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
            difference = std::max (difference, std::abs (driven[0][i] - juce::jlimit (-k, k, input[i])));
        EXPECT_GT (difference, 0.01f);
    }
}

// A mode change at constant drive brings the new mode's auto-gain with the next block, at the base
// rate and oversampled alike.
TEST (KernelInEngine, AutoGainFollowsAModeChangeWithTheNextBlock)
{
    for (const int choice : { 0, 2 })
    {
        SCOPED_TRACE (choice);
        EngineRun run (44100.0, 2, { { "Oversampling", (float) choice }, { "Drive", 100.0f }, { "ClipMode", 0.0f } });
        const auto input = programme (512, 44100.0, 0.5);
        run.process (input, 512);
        EXPECT_NEAR (run.harness->engine.getControls().autoGain[511], juce::Decibels::decibelsToGain (-4.7f), 1.0e-6f);

        run.set ("ClipMode", 5.0f);
        const auto out = run.process (input, 512);
        EXPECT_NEAR (run.harness->engine.getControls().autoGain[0], juce::Decibels::decibelsToGain (0.7f), 1.0e-6f);
        for (const auto& channel : out)
            for (const auto x : channel)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f);
    }
}
