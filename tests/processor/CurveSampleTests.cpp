#include "processor/ClipKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> tones (int n, double rate, double f1, double f2, float a1, float a2, double phase)
{
    std::vector<float> v ((size_t) n);
    for (int j = 0; j < n; ++j)
        v[(size_t) j] = a1 * (float) std::sin (2.0 * kPi * f1 * j / rate + phase) + a2 * (float) std::sin (2.0 * kPi * f2 * j / rate);
    return v;
}
} // namespace

// curveSample is the kernel's per-sample routine in one piece; the engine runs the same steps as
// passes over up to 64 samples. Fed the detector values the engine derives, curveSample must give
// the engine's samples bit for bit, so that the two cannot drift apart.
TEST (CurveSample, EqualsTheKernelsStagedPassesInEveryMode)
{
    // At 44.1 kHz the slew looks back one sample; the ceiling is 1, so the curve sees the input as it is.
    constexpr double rate = 44100.0;
    constexpr int n = 3000;
    const auto attack = (float) std::exp (-1.0 / (0.002 * rate));
    const auto release = (float) std::exp (-1.0 / (0.080 * rate));
    const auto left = tones (n, rate, 220.0, 3100.0, 1.1f, 0.3f, 0.0);
    const auto right = tones (n, rate, 330.0, 5200.0, 0.6f, 0.25f, 1.0);

    DspTuning everythingOn;
    everythingOn.setMemoryOn (true);
    everythingOn.setSlewOn (true);
    everythingOn.setStaticBiasOn (true);
    everythingOn.setDynamicBiasOn (true);
    everythingOn.setTransientOn (true);
    everythingOn.setTransient (2.0f);
    everythingOn.setExciter (0.6f);
    everythingOn.setRectifier (0.2f);
    everythingOn.setStereoMismatch (0.03f);
    everythingOn.setSaturationPush (1.5f);
    DspTuning defaults;

    for (const auto* tuning : { &defaults, &everythingOn })
        for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
            for (const float drive : { 0.3f, 1.0f })
            {
                SCOPED_TRACE (::testing::Message() << "mode " << mode << " drive " << drive
                                                   << (tuning == &defaults ? " default tuning" : " every switch on"));
                juce::ScopedNoDenormals noDenormals;
                const auto snapshot = tuning->takeSnapshot (mode);

                std::vector<float> ceiling ((size_t) n, 1.0f), drives ((size_t) n, drive), autoGain ((size_t) n, 0.0f);
                float grLeft = 0.0f, grRight = 0.0f;
                const auto run = [&] (ClipKernel& kernel, float* l, float* r, int length)
                {
                    float* channels[] = { l, r };
                    kernel.runClipKernel (juce::dsp::AudioBlock<float> (channels, 2, (size_t) length), rate, 1, length,
                                          { ceiling.data(), drives.data(), autoGain.data(), n }, false, *tuning, grLeft,
                                          grRight);
                };

                // Both start from a kernel that has run once (it sets its rate-dependent coefficients
                // there); the one sample of silence leaves envelope and slew memory at rest.
                ClipKernel staged, single;
                for (auto* kernel : { &staged, &single })
                {
                    kernel->prepare (rate, mode);
                    float zero[2] {};
                    run (*kernel, &zero[0], &zero[1], 1);
                }

                auto stagedLeft = left, stagedRight = right;
                run (staged, stagedLeft.data(), stagedRight.data(), n);
                single.updateColourEq (mode, ClipKernel::knee (drive, 0.38f, 1.45f), rate, snapshot.eqScale);
                float envelope[2] {}, previous[2] {};

                for (int j = 0; j < n; ++j)
                {
                    const float x[] = { left[(size_t) j], right[(size_t) j] };
                    const auto level = std::sqrt ((x[0] * x[0] + x[1] * x[1]) * 0.5f);
                    const auto slew = std::max (std::abs (x[0] - previous[0]), std::abs (x[1] - previous[1]));
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto c = level > envelope[ch] ? attack : release;
                        envelope[ch] = (1.0f - c) * level + c * envelope[ch];
                        previous[ch] = x[ch];
                    }

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto y = single.curveSample (x[ch], mode, drive, envelope[ch], slew, autoGain[(size_t) j], ch, snapshot);
                        ASSERT_EQ (y, (ch == 0 ? stagedLeft : stagedRight)[(size_t) j]) << "channel " << ch << " at " << j;
                    }
                }
            }
}
