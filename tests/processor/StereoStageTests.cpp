#include "processor/stereo/StereoStage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// Stereo chunks whose cut-offs hold still run the matrix over the chunk and then both channels'
// filters side by side; the same chunk marked as moving (with the same cut-off on every sample)
// takes the sample-by-sample form. Both must give the same bits, chunk after chunk, with the input
// gain, the matrix weight, mid, side and the filters' on/off weights all moving.
TEST (StereoStage, HeldCutoffsGiveTheSameBitsAsTheSampleBySampleForm)
{
    constexpr int chunk = 203;
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f), unit (0.0f, 1.0f);

    for (const double rate : { 44100.0, 96000.0 })
        for (const float highPassHz : { 0.0f, 120.0f })
            for (const float lowPassHz : { 20000.0f, 3000.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " " << highPassHz << " " << lowPassHz);
                StereoStage held, moving;
                held.prepare (rate, chunk, highPassHz, lowPassHz);
                moving.prepare (rate, chunk, highPassHz, lowPassHz);

                PerSampleControls c;
                c.resize (chunk);
                std::fill (c.highPassHz.begin(), c.highPassHz.end(), highPassHz);
                std::fill (c.lowPassHz.begin(), c.lowPassHz.end(), lowPassHz);

                for (int round = 0; round < 5; ++round)
                {
                    for (int j = 0; j < chunk; ++j)
                    {
                        const auto ramp = (float) j / (float) chunk;
                        c.input[(size_t) j] = 0.5f + ramp;
                        c.msPost[(size_t) j] = round == 1 ? ramp : (round == 2 ? 1.0f : 0.0f);
                        c.mid[(size_t) j] = round == 3 ? 0.0f : 0.3f + unit (rng);
                        c.side[(size_t) j] = 1.0f - 0.5f * ramp;
                        c.highPassOn[(size_t) j] = round == 4 ? ramp : (highPassHz > 0.0f ? 1.0f : 0.0f);
                        c.lowPassOn[(size_t) j] = round == 4 ? 1.0f - ramp : (lowPassHz < 20000.0f ? 1.0f : 0.0f);
                    }

                    std::vector<float> left (chunk), right (chunk);
                    for (int j = 0; j < chunk; ++j)
                    {
                        left[(size_t) j] = noise (rng);
                        right[(size_t) j] = round == 0 && j % 17 == 0 ? -0.0f : noise (rng);
                    }
                    auto expectedLeft = left, expectedRight = right;

                    c.highPassMoves = c.lowPassMoves = false;
                    held.runPreClipStage (left.data(), right.data(), chunk, c);
                    c.highPassMoves = c.lowPassMoves = true;
                    moving.runPreClipStage (expectedLeft.data(), expectedRight.data(), chunk, c);

                    ASSERT_EQ (std::memcmp (left.data(), expectedLeft.data(), sizeof (float) * chunk), 0) << "round " << round;
                    ASSERT_EQ (std::memcmp (right.data(), expectedRight.data(), sizeof (float) * chunk), 0) << "round " << round;
                }
            }
}
