/*
 * Checks the stereo oversampler against JUCE's dsp::Oversampling set to half-band polyphase IIR
 * stages, maximum quality and integer latency. For one or two stages and one or two channels, both
 * must report the same factor and bitwise-equal latency, and give bitwise-equal upsampled and
 * downsampled samples. Both get identical noise blocks of changing length, with a shaping curve
 * between up and down, a reset midway and a silent tail. A second test shows processSamplesUp
 * returns an empty block when unprepared or when a block exceeds the prepared maximum.
 */
#include "processor/oversampling/StereoOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Compares raw bits, so signed zeros and NaNs must match exactly as stored, which == would not
// require.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// What the engine does between up and down: a curve at the internal rate.
void shape (juce::dsp::AudioBlock<float> block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = std::tanh (2.0f * x[i]) * 0.8f;
    }
}
} // namespace

// Ours and the framework's, fed the same blocks of varying length with a reset in between and a
// decay through the smallest floats after the signal stops, give the same samples bit for bit, up
// and down.
TEST (StereoOversampler, EqualsTheFrameworkOversamplerSampleForSample)
{
    for (const int stages : { 1, 2 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << stages << " stages, " << channels << " channels");
            constexpr int maximumBlock = 512;

            // The second argument is the number of 2x stages, not the factor; the two trues select
            // maximum quality and integer latency.
            juce::dsp::Oversampling<float> framework ((size_t) channels, (size_t) stages,
                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
            framework.initProcessing (maximumBlock);
            StereoOversampler ours;
            ours.prepare (channels, stages, maximumBlock);

            // For example, two stages give a factor of 4.
            EXPECT_EQ (ours.getFactor(), 1 << stages);
            EXPECT_TRUE (sameBits (ours.getLatencyInSamples(), framework.getLatencyInSamples()))
                << ours.getLatencyInSamples() << " vs " << framework.getLatencyInSamples();

            // A different seed for each configuration, still fixed from run to run.
            std::mt19937 rng (7u + (unsigned) (stages * 10 + channels));
            std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
            // Eight sizes repeat five times over 40 rounds, mixing full 512-sample blocks with 1-
            // and 3-sample ones so state is carried across uneven calls.
            const int blockSizes[] = { 512, 1, 37, 512, 200, 3, 512, 64 };
            int mismatches = 0;

            for (int round = 0; round < 40; ++round)
            {
                // Both are reset before round 20, so what each reset clears must match as well.
                if (round == 20)
                {
                    framework.reset();
                    ours.reset();
                }

                const int n = blockSizes[round % 8];
                // Loud rounds, then silence that decays through the denormal range.
                const float level = round < 30 ? 1.0f : 0.0f;
                juce::AudioBuffer<float> a (channels, n), b (channels, n);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        a.setSample (ch, i, level * noise (rng));
                // b starts as an exact copy of a.
                b.makeCopyOf (a);

                juce::dsp::AudioBlock<float> blockA (a), blockB (b);
                // Each returns a block at the higher rate, n times the factor long.
                auto upA = framework.processSamplesUp (blockA);
                auto upB = ours.processSamplesUp (blockB);
                ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
                ASSERT_EQ (upA.getNumChannels(), upB.getNumChannels());

                for (int ch = 0; ch < channels; ++ch)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                        mismatches += sameBits (upA.getSample (ch, (int) i), upB.getSample (ch, (int) i)) ? 0 : 1;

                // The curve is applied in place to each side's upsampled block, which the
                // following down call filters back to n samples in a and b.
                shape (upA);
                shape (upB);
                framework.processSamplesDown (blockA);
                ours.processSamplesDown (blockB);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        mismatches += sameBits (a.getSample (ch, i), b.getSample (ch, i)) ? 0 : 1;
            }

            EXPECT_EQ (mismatches, 0);
        }
}

TEST (StereoOversampler, RefusesBlocksLongerThanPrepared)
{
    StereoOversampler ours;
    juce::AudioBuffer<float> buffer (2, 65);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    EXPECT_EQ (ours.processSamplesUp (block).getNumSamples(), 0u);   // unprepared

    ours.prepare (2, 2, 64);
    // 65 samples is over the prepared 64, so nothing is processed; 64 samples at two stages give
    // 256.
    EXPECT_EQ (ours.processSamplesUp (block).getNumSamples(), 0u);
    EXPECT_EQ (ours.processSamplesUp (block.getSubBlock (0, 64)).getNumSamples(), 256u);
}
