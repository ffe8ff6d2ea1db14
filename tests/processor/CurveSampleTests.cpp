#include "processor/curves/ClipKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

std::uint32_t toBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

void switchEverythingOn (DspTuning& tuning)
{
    tuning.setMemoryOn (true);
    tuning.setSlewOn (true);
    tuning.setStaticBiasOn (true);
    tuning.setDynamicBiasOn (true);
    tuning.setTransientOn (true);
    tuning.setTransient (2.0f);
    tuning.setExciter (0.6f);
    tuning.setRectifier (0.2f);
    tuning.setStereoMismatch (0.03f);
    tuning.setSaturationPush (1.5f);
}

void switchEverythingOff (DspTuning& tuning)
{
    tuning.setMemoryOn (false);
    tuning.setSlewOn (false);
    tuning.setStaticBiasOn (false);
    tuning.setDynamicBiasOn (false);
    tuning.setTransientOn (false);
    tuning.setStereoMismatch (0.05f);
}

// Runs the stereo signal through the kernel's staged passes, and sample by sample through curveSample
// fed the detector values the engine derives, and demands the same bits from both. At 44.1 kHz the
// slew looks back one sample; the ceiling is 1, so the curve sees the input as it is. The drive may
// move per sample; the colour then follows it every 32 samples, as in the engine. An empty right
// channel runs the kernel in mono.
void expectStagedPassesEqualCurveSample (int mode, const DspTuning& tuning, const std::vector<float>& drives,
                                         const std::vector<float>& left, const std::vector<float>& right)
{
    constexpr double rate = 44100.0;
    const int n = (int) left.size();
    const int numChannels = right.empty() ? 1 : 2;
    const auto attack = (float) std::exp (-1.0 / (0.002 * rate));
    const auto release = (float) std::exp (-1.0 / (0.080 * rate));
    juce::ScopedNoDenormals noDenormals;
    const auto snapshot = tuning.takeSnapshot (mode);

    std::vector<float> ceiling ((size_t) n, 1.0f), autoGain ((size_t) n, 0.0f);
    float grLeft = 0.0f, grRight = 0.0f;
    const auto run = [&] (ClipKernel& kernel, float* l, float* r, int length)
    {
        float* channels[] = { l, r };
        kernel.runClipKernel (juce::dsp::AudioBlock<float> (channels, (size_t) numChannels, (size_t) length), rate, 1, length,
                              { ceiling.data(), drives.data(), autoGain.data(), n }, false, tuning, grLeft, grRight);
    };

    // Both start from a kernel that has run once (it sets its rate-dependent coefficients there);
    // the one sample of silence leaves envelope and slew memory at rest.
    ClipKernel staged, single;
    for (auto* kernel : { &staged, &single })
    {
        kernel->prepare (rate, mode);
        float zero[2] {};
        run (*kernel, &zero[0], &zero[1], 1);
    }

    auto stagedLeft = left, stagedRight = right;
    run (staged, stagedLeft.data(), stagedRight.data(), n);
    single.updateColourEq (mode, ClipKernel::knee (drives[0], 0.38f, 1.45f), rate, snapshot.eqScale);
    float envelope[2] {}, previous[2] {};

    for (int j = 0; j < n; ++j)
    {
        if (j > 0 && j % 32 == 0)
            single.updateColourEq (mode, ClipKernel::knee (drives[(size_t) j], 0.38f, 1.45f), rate, snapshot.eqScale);

        const float x[] = { left[(size_t) j], numChannels == 2 ? right[(size_t) j] : 0.0f };
        const auto level = numChannels == 2 ? std::sqrt ((x[0] * x[0] + x[1] * x[1]) * 0.5f) : std::abs (x[0]);
        const auto slew = numChannels == 2 ? std::max (std::abs (x[0] - previous[0]), std::abs (x[1] - previous[1]))
                                           : std::abs (x[0] - previous[0]);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto c = level > envelope[ch] ? attack : release;
            envelope[ch] = (1.0f - c) * level + c * envelope[ch];
            previous[ch] = x[ch];
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto y = single.curveSample (x[ch], mode, drives[(size_t) j], envelope[ch], slew, autoGain[(size_t) j], ch,
                                               snapshot);
            const auto staged = (ch == 0 ? stagedLeft : stagedRight)[(size_t) j];
            // Where two different NaNs meet in one operation, the processor keeps the first operand's,
            // and the compiler orders the operands of a sum or product as it likes: NaN must stay NaN,
            // but its sign and payload are not the code's to hold.
            if (std::isnan (y) && std::isnan (staged))
                continue;
            ASSERT_EQ (toBits (y), toBits (staged)) << "channel " << ch << " at " << j << ": " << y << " and " << staged;
        }
    }
}
} // namespace

// curveSample is the kernel's per-sample routine in one piece; the engine runs the same steps as
// passes over up to 64 samples, the curves' tanh and atan batched. The two must not drift apart.
TEST (CurveSample, EqualsTheKernelsStagedPassesInEveryMode)
{
    constexpr int n = 3000;
    const auto left = tones (n, 44100.0, 220.0, 3100.0, 1.1f, 0.3f, 0.0);
    const auto right = tones (n, 44100.0, 330.0, 5200.0, 0.6f, 0.25f, 1.0);
    DspTuning defaults, everythingOn, everythingOff;
    switchEverythingOn (everythingOn);
    switchEverythingOff (everythingOff);

    std::vector<float> rampedDrive ((size_t) n);
    for (int j = 0; j < n; ++j)
        rampedDrive[(size_t) j] = (float) j / (float) (n - 1);

    for (const auto* tuning : { &defaults, &everythingOn, &everythingOff })
        for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
            for (const float drive : { 0.0f, 0.3f, 1.0f, -1.0f })
                for (const bool mono : { false, true })
                {
                    SCOPED_TRACE (::testing::Message() << "mode " << mode << (drive < 0.0f ? " drive ramp" : " drive ") << drive
                                                       << (tuning == &defaults ? " default tuning"
                                                                               : (tuning == &everythingOn ? " every switch on" : " every switch off"))
                                                       << (mono ? " mono" : " stereo"));
                    expectStagedPassesEqualCurveSample (mode, *tuning, drive < 0.0f ? rampedDrive : std::vector<float> ((size_t) n, drive),
                                                        left, mono ? std::vector<float> {} : right);
                }
}

// Values no music makes: each sequence on fresh kernels, as a NaN or an infinity stays in the memories.
TEST (CurveSample, HostileInputsGiveTheSameBitsInBothPaths)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min(), smallest = std::numeric_limits<float>::min();
    struct Sequence { const char* name; std::vector<float> left, right; };
    const std::vector<Sequence> sequences {
        { "zeros and denormals", { 0.0f, -0.0f, tiny, -tiny, smallest, -smallest, 0.0f, -0.0f, 3.0e-39f, -0.0f },
          { -0.0f, 0.0f, -tiny, 1.0e-38f, -0.0f, tiny, -smallest, 0.0f, -0.0f, 0.0f } },
        { "around one, the curves' knees and far beyond",
          { 1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (1.0f, 0.0f), -1.0f, 0.33f, -0.55f, 0.61f, 3.0f, -3.0f, 9.1f,
            -9.1f, 1.0e4f, -1.0e30f, 3.0e38f, 0.5f, -0.25f, 0.0f },
          { -1.0f, 0.999f, 1.001f, -0.999f, 0.9f, 2.2f, -7.0f, 9.1f, -1.0e20f, 0.01f, -2.0f, 1.0e30f, -3.0e38f, 0.0f, 1.0f,
            -0.75f, 0.0f } },
        { "infinities", { 0.5f, inf, -inf, 0.25f, 1.0f }, { -0.5f, -inf, 0.0f, inf, -1.0f } },
        { "NaN", { 0.5f, nan, 0.25f, -nan, 1.0f }, { -0.5f, 0.1f, nan, 0.3f, -1.0f } },
    };
    DspTuning defaults, everythingOn;
    switchEverythingOn (everythingOn);

    for (const auto& sequence : sequences)
        for (const auto* tuning : { &defaults, &everythingOn })
            for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
                for (const float drive : { 0.3f, 1.0f })
                {
                    SCOPED_TRACE (::testing::Message() << sequence.name << ", mode " << mode << " drive " << drive
                                                       << (tuning == &defaults ? " default tuning" : " every switch on"));
                    expectStagedPassesEqualCurveSample (mode, *tuning, std::vector<float> (sequence.left.size(), drive),
                                                        sequence.left, sequence.right);
                }
}
