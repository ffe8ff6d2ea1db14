#include "tests/processor/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trovanello::test;

namespace
{
// With "Mid" off a centred input is processed into exact silence, so with delta listen the output
// is minus the dry signal times whatever ramps the engine applies after the chain. A hot input
// with a strong side made the same way sends the delta beyond 64 at the final mix: a repaired chunk.
struct SilentChainRun : EngineRun
{
    explicit SilentChainRun (double rate, bool deltaFromTheStart)
        : EngineRun (rate, 2, { { "MidVolume", -61.0f }, { "Output", 24.0f }, { "SafeLimiterMode", 0.0f } })
    {
        harness->setDeltaListen (deltaFromTheStart);
        harness.prepare (rate, 512);
    }

    static constexpr float kDry = 0.25f;

    std::vector<float> centred (int length) { return process ({ std::vector<float> ((size_t) length, kDry),
                                                                 std::vector<float> ((size_t) length, kDry) }, 512)[0]; }
    Signal hot (int length) { return process ({ std::vector<float> ((size_t) length, 63.0f),
                                                std::vector<float> ((size_t) length, 50.0f) }, 512); }
};

// Ramp lengths in samples at each rate: 10 ms for delta listen, 8 ms for the recovery fade-in.
struct RampCase
{
    double rate;
    int deltaSamples;
    int recoverySamples;
};
const RampCase kRampCases[] = { { 44100.0, 441, 353 }, { 48000.0, 480, 384 }, { 96000.0, 960, 768 } };

// out[k] is -dry times a gain that rises linearly from 0 and holds 1 from `length` samples on
// (one sample either way for the rounding of the length).
void expectLinearRiseOf (const std::vector<float>& out, int length, const char* what)
{
    for (int k = 0; k < (int) out.size(); ++k)
    {
        const auto gain = out[(size_t) k] / -SilentChainRun::kDry;
        if (k >= length + 1)
            ASSERT_EQ (gain, 1.0f) << what << " at " << k;
        else
            ASSERT_NEAR (gain, (float) (k + 1) / (float) length, 1.5f / (float) length) << what << " at " << k;
    }
}
} // namespace

TEST (DeltaAndRecovery, DeltaListenRampsOver10Milliseconds)
{
    for (const auto& c : kRampCases)
    {
        SCOPED_TRACE (c.rate);
        SilentChainRun run (c.rate, false);
        for (const auto x : run.centred (1000))
            ASSERT_EQ (x, 0.0f);

        run.harness->setDeltaListen (true);
        expectLinearRiseOf (run.centred (3 * c.deltaSamples), c.deltaSamples, "on");

        run.harness->setDeltaListen (false);
        auto off = run.centred (3 * c.deltaSamples);
        for (auto& x : off)
            x = -SilentChainRun::kDry - x;   // the falling ramp as the rising one
        expectLinearRiseOf (off, c.deltaSamples, "off");
    }
}

TEST (DeltaAndRecovery, ARepairedChunkRepublishesOnlyThePeakThenFadesInOver8Milliseconds)
{
    for (const auto& c : kRampCases)
    {
        SCOPED_TRACE (c.rate);
        SilentChainRun run (c.rate, true);
        auto& p = *run.harness;
        const auto counter = p.getMeterBlockCounter();

        // Left: the ceiling times +24 dB less 63 stays in range; right: -15.85 - 50 does not.
        const auto hot = run.hot (512);
        EXPECT_EQ (p.getMeterBlockCounter() - counter, 2) << "meters published, then the peaks again";
        const auto clampedSide = 20.0f * std::log10 (1.0f / 6.5f);   // the side, 6.5, held at the ceiling
        EXPECT_NEAR (p.getGainReductionDb (0), clampedSide, 0.01f);
        EXPECT_NEAR (p.getGainReductionDb (1), clampedSide, 0.01f);
        EXPECT_NEAR (p.getOutputPeakDb (0), juce::Decibels::gainToDecibels (63.0f - 15.8489f), 0.01f);
        EXPECT_EQ (p.getOutputPeakDb (1), -100.0f);
        for (const auto x : hot[1])
            ASSERT_EQ (x, 0.0f);
        EXPECT_EQ (hot[0].back(), 0.0f) << "muted after its 5 ms fade-out";

        expectLinearRiseOf (run.centred (3 * c.recoverySamples), c.recoverySamples, "fade-in");
    }
}
