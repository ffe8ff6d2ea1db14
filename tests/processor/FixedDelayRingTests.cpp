#include "processor/oversampling/FixedDelayRing.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>

// The ring against the framework's whole-sample delay line as the engine used it (one push, one
// pop), through delay changes in both directions, the limits, a clamp and a reset.
TEST (FixedDelayRing, EqualsTheFrameworkDelayLineThroughDelayChanges)
{
    for (const int maximum : { 0, 3, 100, 389 })
    {
        SCOPED_TRACE (maximum);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> framework;
        framework.setMaximumDelayInSamples (maximum);
        framework.prepare ({ 48000.0, 512, 1 });
        FixedDelayRing ring;
        ring.prepare (maximum);

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int delays[] = { 0, maximum, maximum / 2, 1, maximum, maximum + 40, 0 };
        int mismatches = 0;

        for (int round = 0; round < 7; ++round)
        {
            if (round == 5)
            {
                framework.reset();
                ring.reset();
            }

            const auto delay = delays[round];
            framework.setDelay ((float) std::min (delay, maximum));
            ring.setDelay (delay);
            EXPECT_EQ (ring.getDelay(), std::min (delay, maximum));

            std::vector<float> block (300);
            for (auto& x : block)
                x = noise (rng);
            auto expected = block;
            for (auto& x : expected)
            {
                framework.pushSample (0, x);
                x = framework.popSample (0);
            }

            ring.process (block.data(), (int) block.size());
            for (size_t i = 0; i < block.size(); ++i)
                mismatches += block[i] == expected[i] ? 0 : 1;
        }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (FixedDelayRing, UnpreparedPassesTheBlockUntouched)
{
    FixedDelayRing ring;
    std::vector<float> block { 0.5f, -0.25f };
    ring.process (block.data(), 2);
    EXPECT_EQ (block, (std::vector<float> { 0.5f, -0.25f }));
}

// The block forms move whole runs at a time; they must equal process() sample by sample for every
// delay (0, short, half the ring, the maximum) and for block lengths around the delay and the ring.
TEST (FixedDelayRing, BlockFormsEqualSampleBySample)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int maximum : { 1, 100, 255, 389 })
        for (const int delay : { 0, 1, 37, maximum / 2, maximum })
            for (const int blockLength : { 1, 5, delay, delay + 1, 300, 1100 })
            {
                if (blockLength <= 0)
                    continue;
                SCOPED_TRACE (testing::Message() << maximum << " " << delay << " " << blockLength);
                FixedDelayRing reference, blockwise;
                for (auto* r : { &reference, &blockwise })
                {
                    r->prepare (maximum);
                    r->setDelay (delay);
                }

                for (int round = 0; round < 6; ++round)
                {
                    std::vector<float> block ((size_t) blockLength);
                    for (auto& x : block)
                        x = noise (rng);
                    auto expected = block;
                    for (auto& x : expected)
                        x = reference.process (x);

                    // Every other round only pushes; the next round's outputs read what it left.
                    if (round % 2 == 1)
                    {
                        blockwise.push (block.data(), blockLength);
                        continue;
                    }
                    blockwise.process (block.data(), blockLength);
                    ASSERT_EQ (block, expected) << "round " << round;
                }
            }
}
