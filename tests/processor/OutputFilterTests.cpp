/*
 * Drives an OutputFilter and the framework's state variable TPT filter with the same seeded noise,
 * one sample at a time, and counts every output that differs. Both are prepared with resonance
 * 0.707 and the first cut-off, then run through five rounds of 400 samples, each starting with a
 * new cut-off, and both are reset before the fourth round.
 */
#include "processor/stereo/OutputFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Both outputs against the framework's state variable filter set up as the stereo stage used it,
// at two rates, through cut-off changes mid-stream and a reset: equal to the bit.
TEST (OutputFilter, EqualsTheFrameworkFilterThroughCutoffChanges)
{
    using Framework = juce::dsp::StateVariableTPTFilter<float>;

    for (const double rate : { 44100.0, 96000.0 })
        for (const auto type : { OutputFilter::Type::highPass, OutputFilter::Type::lowPass })
        {
            SCOPED_TRACE (testing::Message() << rate << (type == OutputFilter::Type::highPass ? " high-pass" : " low-pass"));
            // The cut-offs run from an extreme low of 5 Hz up to 0.45 of the rate, which is 19845
            // Hz at 44.1 kHz, close to Nyquist. Round 0 sets the first cut-off again, at the value
            // it was prepared with.
            const float cutoffs[] = { 120.0f, 5.0f, 9000.0f, 0.45f * (float) rate, 37.5f };

            Framework framework;
            framework.setType (type == OutputFilter::Type::highPass ? juce::dsp::StateVariableTPTFilterType::highpass
                                                                    : juce::dsp::StateVariableTPTFilterType::lowpass);
            framework.setResonance (0.707f);
            // Prepared with one channel, so the framework filter is always read and written on
            // channel 0.
            framework.prepare ({ rate, 512, 1 });
            framework.setCutoffFrequency (cutoffs[0]);
            OutputFilter ours;
            ours.prepare (type, rate, 0.707f, cutoffs[0]);

            // A fixed seed gives both filters the same input on every run.
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
            int mismatches = 0;

            for (int round = 0; round < 5; ++round)
            {
                // Resetting both before round 3 checks that they also agree when starting again
                // from an empty state after a cut-off change.
                if (round == 3)
                {
                    framework.reset();
                    ours.reset();
                }
                framework.setCutoffFrequency (cutoffs[round]);
                ours.setCutoffFrequency (cutoffs[round]);

                for (int i = 0; i < 400; ++i)
                {
                    const auto x = noise (rng);
                    // Plain float equality counts any output that is not bit-identical, apart from
                    // signed zeros, which compare equal.
                    mismatches += framework.processSample (0, x) == ours.processSample (x) ? 0 : 1;
                }
            }

            EXPECT_EQ (mismatches, 0);
        }
}
