#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#include "processor/curves/ClipKernel.h"
#include "ClipKernelReferenceTable.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
const char* const kModeNames[ClipKernel::kNumModes] { "Hard", "Soft", "Tube", "Tape", "Diode",
                                                      "FET", "Iron", "Console", "Exciter", "Crush" };

// The kernel computing its curves with the library's tanh and atan, to compare the fast forms with.
class LibraryMathClipKernel : public ClipKernel
{
public:
    LibraryMathClipKernel() noexcept { useLibraryMath = true; }
};

// Drives one kernel the way the engine does: base-rate per-sample buffers, chunks of a block.
template <class Kernel>
struct KernelRigOf
{
    explicit KernelRigOf (double internalRate = 44100.0, int mode = ClipKernel::hard, int factor = 1)
        : rate (internalRate), factor (factor)
    {
        ceiling.assign (kCapacity, 1.0f);
        drive.assign (kCapacity, 1.0f);
        autoGain.assign (kCapacity, -1.0f);
        kernel.prepare (rate, mode);
    }

    void setDrive (float d) { std::fill (drive.begin(), drive.end(), d); }
    void setCeiling (float k) { std::fill (ceiling.begin(), ceiling.end(), k); }

    // Runs one chunk of `left.size()` internal samples in place (right may be null for mono).
    void runChunk (float* left, float* right, int internalSamples, bool dualMono = false)
    {
        float* channels[2] { left, right };
        juce::dsp::AudioBlock<float> block (channels, right != nullptr ? 2u : 1u, (size_t) internalSamples);
        ClipKernel::PerSampleBuffers buffers { ceiling.data(), drive.data(), autoGain.data(), kCapacity };
        kernel.runClipKernel (block, rate, factor, internalSamples / factor, buffers, dualMono, tuning, grLeft, grRight);
    }

    // Whole signal in consecutive chunks.
    void process (std::vector<float>& left, std::vector<float>* right, int chunk = 256, bool dualMono = false)
    {
        for (size_t start = 0; start < left.size(); start += (size_t) chunk)
        {
            const auto n = (int) std::min ((size_t) chunk, left.size() - start);
            runChunk (left.data() + start, right != nullptr ? right->data() + start : nullptr, n, dualMono);
        }
    }

    static constexpr int kCapacity = 8192;
    double rate;
    int factor;
    Kernel kernel;
    DspTuning tuning;
    std::vector<float> ceiling, drive, autoGain;
    float grLeft = 1.0f, grRight = 1.0f;
    juce::ScopedNoDenormals noDenormals;
};

using KernelRig = KernelRigOf<ClipKernel>;

std::vector<float> sine (int n, double frequency, double rate, float amplitude, double phase = 0.0)
{
    std::vector<float> v ((size_t) n);
    for (int j = 0; j < n; ++j)
        v[(size_t) j] = amplitude * (float) std::sin (2.0 * kPi * frequency * j / rate + phase);
    return v;
}

std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

// Amplitude of one frequency over a window (exact bins: the window holds whole periods).
double toneAmplitude (const std::vector<float>& x, size_t from, size_t length, double frequency, double rate)
{
    std::complex<double> sum;
    for (size_t j = 0; j < length; ++j)
        sum += (double) x[from + j] * std::polar (1.0, -2.0 * kPi * frequency * (double) j / rate);
    return 2.0 * std::abs (sum) / (double) length;
}

double magnitudeDb (const Biquad& s, double frequency, double rate)
{
    const auto z = std::polar (1.0, -2.0 * kPi * frequency / rate); // z^-1
    const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

float peakAbs (const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t j = from; j < to; ++j)
        p = std::max (p, std::abs (x[j]));
    return p;
}

// The 15 Hz high-pass of the DC-group modes, designed here from the cookbook on its own.
struct DcHighPassModel
{
    explicit DcHighPassModel (double rate)
    {
        const double w0 = 2.0 * kPi * 15.0 / rate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * 0.707);
        b0 = b2 = (1.0 + c) / 2.0 / (1.0 + alpha);
        b1 = -(1.0 + c) / (1.0 + alpha);
        a1 = -2.0 * c / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    double run (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    double b0, b1, b2, a1, a2, s1 = 0.0, s2 = 0.0;
};
} // namespace

//==============================================================================
// With no drive (drive at 0, or the drive switch off) the kernel is a clamp at the ceiling; only the
// DC-group modes add their 15 Hz filter.
TEST (ClipKernel, NoDriveIsAPlainClampAtTheCeilingPlusTheDcFilterOfTheDcGroup)
{
    struct Case { float drive; bool driveSwitch; };
    for (const auto c : { Case { 0.0f, true }, Case { 1.0f, false }, Case { 0.7f, false } })
    {
        for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
        {
            SCOPED_TRACE (std::string (kModeNames[mode]) + " drive " + std::to_string (c.drive)
                          + (c.driveSwitch ? "" : " switch off"));
            KernelRig rig (44100.0, mode);
            rig.tuning.setDriveOn (c.driveSwitch);
            rig.setDrive (c.drive);
            const float K = 0.5f;
            rig.setCeiling (K);

            auto input = noise (2048, 1.2f, 7u);
            auto right = noise (2048, 0.3f, 8u);
            auto left = input;
            rig.process (left, &right, 512);

            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (rig.autoGain[(size_t) i], 1.0f);

            DcHighPassModel model (44100.0);
            for (size_t j = 0; j < input.size(); ++j)
            {
                const float x = input[j];
                if (ClipKernel::isDcGroupMode (mode))
                {
                    const double filtered = std::clamp (model.run (x / K), -1.0, 1.0) * K;
                    ASSERT_NEAR (left[j], filtered, 1.0e-6) << "sample " << j;
                }
                else if (std::abs (x) < K)
                {
                    ASSERT_LE (std::abs (left[j] - x), std::nextafter (std::abs (x), 10.0f) - std::abs (x))
                        << "sample " << j;
                }
                else
                {
                    ASSERT_EQ (left[j], std::copysign (K, x)) << "sample " << j;
                }
            }
        }
    }
}

// A sample far above the ceiling comes out at exactly the ceiling and sets the gain reduction of its
// own channel; the per-sample ceiling follows the base positions when the block is oversampled.
TEST (ClipKernel, SamplesAboveTheCeilingAreClampedAndCountedPerChannel)
{
    {
        KernelRig rig (44100.0, ClipKernel::hard);
        rig.setDrive (0.0f);
        rig.setCeiling (0.25f);
        std::vector<float> left { 0.1f, 12.5f, -0.2f, 0.0f }, right { 0.1f, 0.2f, -0.24f, 0.0f };
        rig.runChunk (left.data(), right.data(), 4);
        EXPECT_EQ (left[1], 0.25f);
        EXPECT_NEAR (rig.grLeft, 20.0 * std::log10 (0.25 / 12.5), 1.0e-4);
        EXPECT_EQ (rig.grRight, 0.0f);
        EXPECT_EQ (rig.kernel.getGainReductionDb (0), rig.grLeft);

        std::vector<float> mono { -5000.0f, 0.0f };
        rig.runChunk (mono.data(), nullptr, 2);
        EXPECT_EQ (mono[0], -0.25f);
        EXPECT_EQ (rig.grLeft, -60.0f) << "floored";
        EXPECT_EQ (rig.grRight, rig.grLeft) << "mono gives the right side the left value";
    }
    {
        KernelRig rig (88200.0, ClipKernel::hard, 2);
        rig.setDrive (0.0f);
        rig.ceiling[0] = 0.5f;
        rig.ceiling[1] = 0.125f;
        std::vector<float> left { 3.0f, -3.0f, 3.0f, -3.0f }, right { 0.0f, 0.0f, 0.0f, 0.0f };
        rig.runChunk (left.data(), right.data(), 4);
        EXPECT_EQ (left, (std::vector<float> { 0.5f, -0.5f, 0.125f, -0.125f }));
        EXPECT_NEAR (rig.grLeft, 20.0 * std::log10 (0.125 / 3.0), 1.0e-4);
    }
}

// Full drive applies each mode's whole auto-gain plus its offset, also right after a mode change at
// constant drive; half of the taper applies 45 % of it in dB.
TEST (ClipKernel, AutoGainFollowsTheModeTableAndItsOffset)
{
    KernelRig rig (48000.0, ClipKernel::hard);
    rig.setDrive (1.0f);
    for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
        rig.tuning.setModeAutoGainOffsetDb (mode, 0.25f * (float) mode - 1.0f);

    std::vector<float> left (64, 0.1f), right (64, -0.1f);
    for (int mode : { 0, 5, 1, 2, 3, 4, 6, 7, 8, 9, 0 })
    {
        rig.kernel.setClipMode (mode);
        rig.runChunk (left.data(), right.data(), 64);
        const double expectedDb = DspTuning::kDefaultModeAutoGainDb[(size_t) mode] + 0.25 * mode - 1.0;
        EXPECT_NEAR (rig.autoGain[0], std::pow (10.0, expectedDb / 20.0), 1.0e-6) << kModeNames[mode];
        EXPECT_EQ (rig.autoGain[63], rig.autoGain[0]);
    }

    rig.kernel.setClipMode (ClipKernel::hard);
    rig.tuning.setModeAutoGainOffsetDb (0, 0.0f);
    rig.setDrive (0.5f);
    rig.runChunk (left.data(), right.data(), 64);
    EXPECT_NEAR (rig.autoGain[0], std::pow (10.0, 0.45 * -4.7 / 20.0), 1.0e-6);

    rig.tuning.setDriveOn (false);
    rig.runChunk (left.data(), right.data(), 64);
    EXPECT_EQ (rig.autoGain[0], 1.0f);
}

// Each designed peak reaches scale x gain x knee(drive) dB at its own centre, at any rate and scale.
TEST (ClipKernel, ColourPeaksReachTheirScaledGainAtTheirCentre)
{
    struct Section { float gain, frequency; };
    const Section sections[ClipKernel::kNumModes][2] {
        { { 0.8f, 2800 }, { 0, 1000 } }, { { 0, 1000 }, { -0.4f, 9000 } }, { { 1.55f, 1500 }, { 0, 1000 } },
        { { 2.1f, 100 }, { -1.3f, 10000 } }, { { 1.8f, 1400 }, { 0.9f, 3500 } }, { { 2.2f, 1900 }, { 0, 1000 } },
        { { 2.4f, 80 }, { 0, 1000 } }, { { 1.4f, 3200 }, { -0.6f, 30 } }, { { 3.2f, 94 }, { 2.8f, 5000 } },
        { { 2.4f, 1100 }, { 0, 1000 } }
    };
    struct Case { double rate; float drive; float scale; };
    for (const auto c : { Case { 44100.0, 1.0f, 2.0f }, Case { 96000.0, 0.6f, 3.5f }, Case { 176400.0, 0.3f, 1.0f } })
    {
        for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
        {
            KernelRig rig (c.rate, mode);
            rig.setDrive (c.drive);
            rig.tuning.setModeEqScale (mode, c.scale);
            std::vector<float> left (32, 0.0f);
            rig.runChunk (left.data(), nullptr, 32);
            for (int s = 0; s < 2; ++s)
            {
                const auto expected = c.scale * sections[mode][s].gain * ClipKernel::knee (c.drive, 0.38f, 1.45f);
                const auto& biquad = rig.kernel.getColourSection (0, s);
                EXPECT_NEAR (magnitudeDb (biquad, sections[mode][s].frequency, c.rate), expected, 0.05)
                    << kModeNames[mode] << " section " << s << " at " << c.rate;
            }
        }
    }

    // The whole chain, measured through the kernel: "Hard" at full drive is linear below the clip,
    // so a quiet sine comes out scaled by push x auto-gain x the product of both sections.
    KernelRig rig (44100.0, ClipKernel::hard);
    for (const double frequency : { 2800.0, 441.0, 11025.0 })
    {
        rig.kernel.prepare (44100.0, ClipKernel::hard);
        auto left = sine (44100, frequency, 44100.0, 0.05f);
        auto input = left;
        rig.process (left, nullptr, 441);
        const double expectedDb = 20.0 * std::log10 (1.0 + 2.5) - 4.7 + magnitudeDb (rig.kernel.getColourSection (0, 0), frequency, 44100.0)
                                  + magnitudeDb (rig.kernel.getColourSection (0, 1), frequency, 44100.0);
        const double measuredDb = 20.0 * std::log10 (toneAmplitude (left, 22050, 22050, frequency, 44100.0)
                                                     / toneAmplitude (input, 22050, 22050, frequency, 44100.0));
        EXPECT_NEAR (measuredDb, expectedDb, 0.01) << frequency << " Hz";
        if (frequency == 2800.0)
        {
            EXPECT_NEAR (measuredDb, 20.0 * std::log10 (3.5) - 4.7 + 1.6, 0.05);
        }
    }
}

// Samples computed independently from the curve formulas (tests/processor/reference/).
TEST (ClipKernel, MatchesTheIndependentReferenceSamplesForEveryMode)
{
    using namespace clip_kernel_reference;
    int caseIndex = 0;
    for (const auto& c : kCases)
    {
        std::vector<float> left0 ((size_t) kNumSamples), right0 ((size_t) kNumSamples);
        for (int j = 0; j < kNumSamples; ++j)
        {
            const double t = j / c.rate;
            const double level = j < 200 ? 1.0 : 0.15;
            left0[(size_t) j] = (float) (level * (1.1 * std::sin (2 * kPi * 997.0 * t) + 0.35 * std::sin (2 * kPi * 5100.0 * t)
                                                  + (j >= 40 ? 0.25 : 0.0)));
            right0[(size_t) j] = (float) (level * (0.6 * std::sin (2 * kPi * 1503.0 * t + 0.3)
                                                   - 0.45 * std::sin (2 * kPi * 7300.0 * t)));
        }
        for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
        {
            SCOPED_TRACE (std::string (kModeNames[mode]) + " case " + std::to_string (caseIndex));
            KernelRig rig (c.rate, mode);
            rig.setDrive (c.drive);
            rig.setCeiling (c.ceiling);
            rig.tuning.setStereoMismatch (c.mismatch);
            auto left = left0, right = right0;
            rig.runChunk (left.data(), right.data(), kNumSamples, c.dualMono);

            const auto& expected = kExpected[caseIndex][mode];
            EXPECT_NEAR (rig.autoGain[0], expected.autoGain, 1.0e-6);
            EXPECT_NEAR (rig.grLeft, expected.grLeftDb, 1.0e-3);
            EXPECT_NEAR (rig.grRight, expected.grRightDb, 1.0e-3);
            for (int p = 0; p < kNumPicks; ++p)
            {
                EXPECT_NEAR (left[(size_t) kPicks[p]], expected.left[p], 1.0e-5) << "left sample " << kPicks[p];
                EXPECT_NEAR (right[(size_t) kPicks[p]], expected.right[p], 1.0e-5) << "right sample " << kPicks[p];
            }
        }
        ++caseIndex;
    }
}

// The fast tanh and atan leave the kernel's output close to what the library's give, sample by
// sample: all modes, drives from light to full and moving, base rate and 4x, every switch on and off.
// Each form rounds to about 1 ulp of the exact value (the library up to 2), and the linear stages after
// the curve (DC blocker, colour, auto-gain) add such rounding differences up: with the shipped tuning
// values the library's own output is up to about 1e-6 away from exact math, so the two are held to
// 1e-6 each way from it, 2e-6 apart. With tuning values at their limits (+12 dB auto-gain, five times
// the colour, no or full push) the sum is held to the independent reference's 1e-5.
TEST (ClipKernel, FastCurveMathSoundsLikeTheLibraryMath)
{
    struct Setting
    {
        const char* name;
        bool shippedValues;
        std::function<void (DspTuning&)> apply;
    };
    const Setting settings[] {
        { "defaults", true, [] (DspTuning&) {} },
        { "switches off", true, [] (DspTuning& t) {
             t.setMemoryOn (false);
             t.setSlewOn (false);
             t.setStaticBiasOn (false);
             t.setDynamicBiasOn (false);
             t.setTransientOn (false);
         } },
        { "memory off", true, [] (DspTuning& t) { t.setMemoryOn (false); } },
        { "biases off", true, [] (DspTuning& t) {
             t.setStaticBiasOn (false);
             t.setDynamicBiasOn (false);
         } },
        { "values at their upper limits", false, [] (DspTuning& t) {
             t.setExciter (1.0f);
             t.setRectifier (0.5f);
             t.setTransient (4.0f);
             t.setSaturationPush (8.0f);
             t.setStereoMismatch (0.05f);
             for (int m = 0; m < ClipKernel::kNumModes; ++m)
             {
                 t.setModeEqScale (m, 5.0f);
                 t.setModeAutoGainDb (m, 6.0f);
                 t.setModeAutoGainOffsetDb (m, 6.0f);
             }
         } },
        { "values at their lower limits", false, [] (DspTuning& t) {
             t.setExciter (0.0f);
             t.setRectifier (0.0f);
             t.setTransient (0.0f);
             t.setSaturationPush (0.0f);
         } },
    };
    struct Rate { double rate; int factor; };
    const float ramp = -1.0f; // drive rising from 0 to 1 across the signal
    const int baseLength = 1536, chunk = 256;

    double worstShipped = 0.0, worstMoved = 0.0;
    for (const auto rate : { Rate { 44100.0, 1 }, Rate { 176400.0, 4 } })
    {
        // Loud noise with a tone, then moderate material, then a quiet tail: the curves' full range.
        const int n = baseLength * rate.factor;
        auto left = noise (n, 3.5f, 41u), right = noise (n, 2.0f, 42u);
        const auto tone = sine (n, 220.0, rate.rate, 1.0f);
        for (int j = 0; j < n; ++j)
        {
            const float level = j < n / 3 ? 1.0f : (j < 2 * n / 3 ? 0.3f : 0.001f);
            left[(size_t) j] = level * (left[(size_t) j] + tone[(size_t) j]);
            right[(size_t) j] *= level;
        }

        for (const auto& setting : settings)
        {
            const double tolerance = setting.shippedValues ? 2.0e-6 : 1.0e-5;
            double& worst = setting.shippedValues ? worstShipped : worstMoved;
            for (const float drive : { 0.1f, 0.5f, 0.8f, 1.0f, ramp })
            {
                for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
                {
                    SCOPED_TRACE (std::string (kModeNames[mode]) + ", " + setting.name + ", drive "
                                  + std::to_string (drive) + ", rate " + std::to_string (rate.rate));
                    KernelRigOf<ClipKernel> fast (rate.rate, mode, rate.factor);
                    KernelRigOf<LibraryMathClipKernel> library (rate.rate, mode, rate.factor);
                    setting.apply (fast.tuning);
                    setting.apply (library.tuning);

                    auto fastLeft = left, fastRight = right, libraryLeft = left, libraryRight = right;
                    for (int start = 0; start < n; start += chunk)
                    {
                        for (int i = 0; i < chunk / rate.factor; ++i)
                        {
                            const float d = drive == ramp ? (float) (start / rate.factor + i) / (float) baseLength : drive;
                            fast.drive[(size_t) i] = library.drive[(size_t) i] = d;
                        }
                        fast.runChunk (fastLeft.data() + start, fastRight.data() + start, chunk);
                        library.runChunk (libraryLeft.data() + start, libraryRight.data() + start, chunk);
                        // The meter's ratio out/in (in > 1) moves by no more than the output samples do.
                        ASSERT_NEAR (std::pow (10.0, fast.grLeft / 20.0), std::pow (10.0, library.grLeft / 20.0), tolerance);
                        ASSERT_NEAR (std::pow (10.0, fast.grRight / 20.0), std::pow (10.0, library.grRight / 20.0), tolerance);
                    }
                    for (size_t j = 0; j < (size_t) n; ++j)
                    {
                        worst = std::max ({ worst, (double) std::abs (fastLeft[j] - libraryLeft[j]),
                                            (double) std::abs (fastRight[j] - libraryRight[j]) });
                        ASSERT_NEAR (fastLeft[j], libraryLeft[j], tolerance) << "left sample " << j;
                        ASSERT_NEAR (fastRight[j], libraryRight[j], tolerance) << "right sample " << j;
                    }
                }
            }
        }
    }
    std::printf ("[ fast math ] worst deviation through the kernel: %.3g with the shipped tuning values, "
                 "%.3g with values at their limits\n", worstShipped, worstMoved);
}

//==============================================================================
// After loud material stops, every mode under every combination of the six switches settles below
// -120 dBFS within a second and stays there: the bias terms cancel in the curves or leave through
// the DC filters.
class ClipKernelSilence : public ::testing::TestWithParam<int>
{
};

TEST_P (ClipKernelSilence, SettlesBelowMinus120DbWithinOneSecondForEverySwitchCombination)
{
    const int mode = GetParam();
    const double rate = 44100.0;
    const int loud = 4410, quiet = 57330; // 0.1 s of material, 1.3 s of silence
    const auto loudLeft = noise (loud, 1.5f, 11u), loudRight = noise (loud, 0.8f, 12u);

    for (int switches = 0; switches < 64; ++switches)
    {
        SCOPED_TRACE ("switches " + std::to_string (switches));
        KernelRig rig (rate, mode);
        rig.setDrive (1.0f);
        rig.setCeiling (0.9f);
        rig.tuning.setMemoryOn (switches & 1);
        rig.tuning.setSlewOn (switches & 2);
        rig.tuning.setDriveOn (switches & 4);
        rig.tuning.setStaticBiasOn (switches & 8);
        rig.tuning.setDynamicBiasOn (switches & 16);
        rig.tuning.setTransientOn (switches & 32);

        std::vector<float> left (loud + quiet, 0.0f), right (loud + quiet, 0.0f);
        std::copy (loudLeft.begin(), loudLeft.end(), left.begin());
        std::copy (loudRight.begin(), loudRight.end(), right.begin());
        rig.process (left, &right, 1024);

        const auto settledFrom = (size_t) (loud + 44100);
        ASSERT_LT (peakAbs (left, settledFrom, left.size()), 1.0e-6f);
        ASSERT_LT (peakAbs (right, settledFrom, right.size()), 1.0e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryMode, ClipKernelSilence, ::testing::Range (0, ClipKernel::kNumModes),
                          [] (const auto& info) { return std::string (kModeNames[info.param]); });

// With both bias switches off and no stereo mismatch the symmetric curves make no second harmonic;
// the asymmetric ones do.
TEST (ClipKernel, SymmetricCurvesMakeNoEvenHarmonicsAndAsymmetricOnesDo)
{
    // A period of 64 samples whose second half is exactly the negated first half: an odd-symmetric
    // chain then gives an output with the same property, so no even harmonic (not even an alias).
    const double rate = 44100.0, frequency = rate / 64.0;
    std::vector<float> period (64);
    for (size_t j = 0; j < 32; ++j)
    {
        period[j] = 0.6f * (float) std::sin (2.0 * kPi * (double) j / 64.0);
        period[j + 32] = -period[j];
    }
    for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
    {
        KernelRig rig (rate, mode);
        rig.setDrive (1.0f);
        rig.tuning.setStaticBiasOn (false);
        rig.tuning.setDynamicBiasOn (false);
        rig.tuning.setMemoryOn (true);
        std::vector<float> left (64 * 1400);
        for (size_t j = 0; j < left.size(); ++j)
            left[j] = period[j % 64];
        auto right = left;
        rig.process (left, &right, 512);

        const size_t from = 64 * 800, length = 64 * 600;
        const double fundamental = toneAmplitude (left, from, length, frequency, rate);
        const double second = toneAmplitude (left, from, length, 2.0 * frequency, rate);
        const double ratioDb = 20.0 * std::log10 (second / fundamental + 1.0e-30);
        const bool symmetric = mode == ClipKernel::hard || mode == ClipKernel::soft || mode == ClipKernel::tape
                               || mode == ClipKernel::console || mode == ClipKernel::exciter;
        if (symmetric)
        {
            EXPECT_LT (ratioDb, -110.0) << kModeNames[mode];
        }
        else
        {
            EXPECT_GT (ratioDb, -80.0) << kModeNames[mode];
        }
    }
}

// Within the DC group a mode change swaps to a cleared filter bank over max(1, round(0.004 R)) samples;
// entering the group fades the 15 Hz filter in over floor(0.03 R) samples.
TEST (ClipKernel, DcFilterBankCrossfadeAndFadeInLastTheirLengths)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        KernelRig rig (rate, ClipKernel::diode);
        rig.setDrive (0.8f);
        auto left = noise (4096, 0.5f, 3u);
        rig.process (left, nullptr, 64);

        rig.kernel.setClipMode (ClipKernel::fet);
        int crossfadeSamples = 0;
        float sample = 0.1f;
        do
        {
            rig.runChunk (&sample, nullptr, 1);
            ++crossfadeSamples;
        } while (rig.kernel.isBankCrossfading() && crossfadeSamples < 100000);
        EXPECT_EQ (crossfadeSamples, std::max (1, (int) std::lround (0.004 * rate)));

        rig.kernel.setClipMode (ClipKernel::hard);
        int fadeOut = 0;
        do
        {
            rig.runChunk (&sample, nullptr, 1);
            ++fadeOut;
        } while (rig.kernel.getDcFilterMix (0) > 0.0f && fadeOut < 100000);
        EXPECT_EQ (fadeOut, (int) std::floor (0.03 * rate));
        EXPECT_FALSE (rig.kernel.isBankCrossfading()) << "leaving the group is no crossfade";

        rig.kernel.setClipMode (ClipKernel::diode);
        int fadeIn = 0;
        do
        {
            rig.runChunk (&sample, nullptr, 1);
            ++fadeIn;
        } while (rig.kernel.getDcFilterMix (0) < 1.0f && fadeIn < 100000);
        EXPECT_EQ (fadeIn, (int) std::floor (0.03 * rate));
    }
}

// A newly chosen curve starts from rest: it sounds like a fresh kernel in that mode (modes that use no
// envelope and no DC filter compare exactly), and any sequence of changes stays finite and in bounds.
TEST (ClipKernel, AModeChangeStartsTheNewCurveFromRest)
{
    struct Pair { int from, to; };
    for (const auto p : { Pair { ClipKernel::tape, ClipKernel::console }, Pair { ClipKernel::console, ClipKernel::tape },
                          Pair { ClipKernel::exciter, ClipKernel::soft }, Pair { ClipKernel::iron, ClipKernel::exciter } })
    {
        SCOPED_TRACE (std::string (kModeNames[p.from]) + " to " + kModeNames[p.to]);
        KernelRig used (48000.0, p.to), fresh (48000.0, p.to);
        used.setDrive (0.9f);
        fresh.setDrive (0.9f);
        used.kernel.setClipMode (p.from);
        auto warmUp = noise (9600, 1.0f, 21u);
        auto warmUpRight = noise (9600, 1.0f, 22u);
        used.process (warmUp, &warmUpRight);
        // Leaving the DC group fades its filter out; let that finish before comparing.
        if (ClipKernel::isDcGroupMode (p.from))
        {
            used.kernel.setClipMode (p.to);
            auto quiet = std::vector<float> (4800, 0.0f), quietRight = quiet;
            used.process (quiet, &quietRight);
            used.kernel.setClipMode (p.from);
            used.kernel.setClipMode (p.to);
        }
        else
        {
            used.kernel.setClipMode (p.to);
        }

        auto a = noise (4800, 1.0f, 23u), aRight = noise (4800, 1.0f, 24u);
        auto b = a, bRight = aRight;
        used.process (a, &aRight);
        fresh.process (b, &bRight);
        for (size_t j = 0; j < a.size(); ++j)
        {
            ASSERT_NEAR (a[j], b[j], 1.0e-6f) << "sample " << j;
            ASSERT_NEAR (aRight[j], bRight[j], 1.0e-6f) << "sample " << j;
        }
    }

    KernelRig rig (88200.0, ClipKernel::hard, 2);
    std::mt19937 rng (5u);
    for (int chunk = 0; chunk < 400; ++chunk)
    {
        rig.kernel.setClipMode ((int) (rng() % ClipKernel::kNumModes));
        const float K = 0.05f + 0.9f * (float) (rng() % 1000) / 1000.0f;
        rig.setCeiling (K);
        rig.setDrive ((float) (rng() % 1001) / 1000.0f);
        auto left = noise (2 * 37, 4.0f, (unsigned) chunk), right = noise (2 * 37, 4.0f, (unsigned) chunk + 1000u);
        rig.runChunk (left.data(), right.data(), 2 * 37);
        for (size_t j = 0; j < left.size(); ++j)
        {
            ASSERT_TRUE (std::isfinite (left[j]) && std::abs (left[j]) <= K);
            ASSERT_TRUE (std::isfinite (right[j]) && std::abs (right[j]) <= K);
        }
    }
}

// Stereo mismatch pushes the left channel by (1 + m) and the right by (1 - m); dual mono makes each
// channel's curve independent of the other channel.
TEST (ClipKernel, StereoMismatchAndDualMono)
{
    {
        // "Hard" at full drive is linear and fully wet below the clip, so the push shows directly.
        KernelRig plain (44100.0, ClipKernel::hard), mismatched (44100.0, ClipKernel::hard);
        mismatched.tuning.setStereoMismatch (0.05f);
        auto left = sine (4410, 300.0, 44100.0, 0.2f), right = sine (4410, 700.0, 44100.0, 0.2f);
        auto l2 = left, r2 = right;
        plain.process (left, &right);
        mismatched.process (l2, &r2);
        for (size_t j = 100; j < left.size(); j += 37)
        {
            ASSERT_NEAR (l2[j], 1.05f * left[j], 1.0e-6f);
            ASSERT_NEAR (r2[j], 0.95f * right[j], 1.0e-6f);
        }
    }

    for (int mode = 0; mode < ClipKernel::kNumModes; ++mode)
    {
        SCOPED_TRACE (kModeNames[mode]);
        KernelRig quietRight (44100.0, mode), loudRight (44100.0, mode);
        auto left = noise (8192, 1.0f, 31u);
        auto leftB = left;
        std::vector<float> right1 (8192, 0.0f);
        auto right2 = noise (8192, 3.0f, 32u);
        quietRight.process (left, &right1, 512, true);
        loudRight.process (leftB, &right2, 512, true);
        for (size_t j = 0; j < left.size(); ++j)
            ASSERT_EQ (left[j], leftB[j]) << "sample " << j;
    }

    // Linked stereo is what couples them: the "FET" detector and slew see the right channel.
    KernelRig quietRight (44100.0, ClipKernel::fet), loudRight (44100.0, ClipKernel::fet);
    auto left = noise (4096, 1.0f, 31u), leftB = left;
    std::vector<float> right1 (4096, 0.0f);
    auto right2 = noise (4096, 3.0f, 32u);
    quietRight.process (left, &right1);
    loudRight.process (leftB, &right2);
    EXPECT_NE (left, leftB);
}

// Constant input in a DC-group mode decays through the DC blocker and the 15 Hz filter; the optional
// high-pass before the curve removes it from the other modes too.
TEST (ClipKernel, ConstantInputDecaysInTheDcGroupAndWithThePreCurveHighPass)
{
    struct Case { int mode; float preHz; };
    for (const auto c : { Case { ClipKernel::diode, 0 }, Case { ClipKernel::fet, 0 }, Case { ClipKernel::iron, 0 },
                          Case { ClipKernel::crush, 0 }, Case { ClipKernel::hard, 40.0f }, Case { ClipKernel::tape, 40.0f } })
    {
        KernelRig rig (44100.0, c.mode);
        rig.tuning.setPreCurveHighPassHz (c.preHz);
        std::vector<float> left (44100, 0.3f);
        rig.process (left, nullptr);
        EXPECT_LT (peakAbs (left, 33075, 44100), 1.0e-3f) << kModeNames[c.mode];
    }
}

//==============================================================================
TEST (DspTuning, StartsAtItsDefaults)
{
    DspTuning t;
    EXPECT_TRUE (t.isMemoryOn() && t.isSlewOn() && t.isDriveOn() && t.isStaticBiasOn() && t.isDynamicBiasOn()
                 && t.isTransientOn());
    EXPECT_EQ (t.getExciter(), 0.45f);
    EXPECT_EQ (t.getRectifier(), 0.18f);
    EXPECT_EQ (t.getTransient(), 1.0f);
    EXPECT_EQ (t.getPreCurveHighPassHz(), 0.0f);
    EXPECT_EQ (t.getPostCurveHighPassHz(), 0.0f);
    EXPECT_EQ (t.getStereoMismatch(), 0.0f);
    EXPECT_EQ (t.getSaturationPush(), 2.5f);
    const float gains[10] { -4.7f, -4.9f, -3.6f, -6.8f, -2.3f, 0.7f, -5.1f, -4.7f, -8.55f, -0.3f };
    for (int m = 0; m < 10; ++m)
    {
        EXPECT_EQ (t.getModeAutoGainDb (m), gains[m]);
        EXPECT_EQ (t.getModeAutoGainOffsetDb (m), 0.0f);
        EXPECT_EQ (t.getModeEqScale (m), 2.0f);
    }
    const float coefficients[12] { 1, 1, 0.42f, 0.674f, 2.594f, 0.257f, 1, 0.32f, 0.41f, 0, 1, 0.707f };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (t.getCurveCoefficient (i), coefficients[i]);
}

TEST (DspTuning, SettersClampIgnoreNonFiniteValuesAndBadIndexes)
{
    using Setter = std::function<void (DspTuning&, float)>;
    using Getter = std::function<float (const DspTuning&)>;
    struct Case { const char* name; Setter set; Getter get; float input, stored; };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] {
        { "push high", [] (DspTuning& t, float v) { t.setSaturationPush (v); }, [] (const DspTuning& t) { return t.getSaturationPush(); }, 12.0f, 8.0f },
        { "exciter low", [] (DspTuning& t, float v) { t.setExciter (v); }, [] (const DspTuning& t) { return t.getExciter(); }, -1.0f, 0.0f },
        { "mismatch high", [] (DspTuning& t, float v) { t.setStereoMismatch (v); }, [] (const DspTuning& t) { return t.getStereoMismatch(); }, 0.2f, 0.05f },
        { "rectifier high", [] (DspTuning& t, float v) { t.setRectifier (v); }, [] (const DspTuning& t) { return t.getRectifier(); }, 0.9f, 0.5f },
        { "transient high", [] (DspTuning& t, float v) { t.setTransient (v); }, [] (const DspTuning& t) { return t.getTransient(); }, 9.0f, 4.0f },
        { "pre high-pass", [] (DspTuning& t, float v) { t.setPreCurveHighPassHz (v); }, [] (const DspTuning& t) { return t.getPreCurveHighPassHz(); }, 800.0f, 500.0f },
        { "post high-pass", [] (DspTuning& t, float v) { t.setPostCurveHighPassHz (v); }, [] (const DspTuning& t) { return t.getPostCurveHighPassHz(); }, -3.0f, 0.0f },
        { "offset", [] (DspTuning& t, float v) { t.setModeAutoGainOffsetDb (4, v); }, [] (const DspTuning& t) { return t.getModeAutoGainOffsetDb (4); }, -7.0f, -6.0f },
        { "auto-gain", [] (DspTuning& t, float v) { t.setModeAutoGainDb (9, v); }, [] (const DspTuning& t) { return t.getModeAutoGainDb (9); }, 10.0f, 6.0f },
        { "eq scale", [] (DspTuning& t, float v) { t.setModeEqScale (0, v); }, [] (const DspTuning& t) { return t.getModeEqScale (0); }, 0.5f, 1.0f },
        { "coefficient 3", [] (DspTuning& t, float v) { t.setCurveCoefficient (3, v); }, [] (const DspTuning& t) { return t.getCurveCoefficient (3); }, -5.0f, -1.0f },
        { "coefficient 4", [] (DspTuning& t, float v) { t.setCurveCoefficient (4, v); }, [] (const DspTuning& t) { return t.getCurveCoefficient (4); }, 0.0f, 0.1f },
        { "coefficient 6", [] (DspTuning& t, float v) { t.setCurveCoefficient (6, v); }, [] (const DspTuning& t) { return t.getCurveCoefficient (6); }, 2.0f, 1.5f },
        { "coefficient 11", [] (DspTuning& t, float v) { t.setCurveCoefficient (11, v); }, [] (const DspTuning& t) { return t.getCurveCoefficient (11); }, 0.0f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DspTuning t;
        c.set (t, c.input);
        EXPECT_EQ (c.get (t), c.stored);
        for (const float bad : { nan, inf, -inf })
        {
            c.set (t, bad);
            EXPECT_EQ (c.get (t), c.stored);
        }
    }

    DspTuning t;
    for (const int bad : { -1, 10 })
    {
        t.setModeAutoGainDb (bad, -3.0f);
        t.setModeAutoGainOffsetDb (bad, 2.0f);
        t.setModeEqScale (bad, 4.0f);
        EXPECT_EQ (t.getModeAutoGainDb (bad), 0.0f);
        EXPECT_EQ (t.getModeAutoGainOffsetDb (bad), 0.0f);
        EXPECT_EQ (t.getModeEqScale (bad), 1.0f);
    }
    t.setCurveCoefficient (12, 1.0f);
    t.setCurveCoefficient (-1, 1.0f);
    EXPECT_EQ (t.getCurveCoefficient (12), 0.0f);
    for (int m = 0; m < 10; ++m)
    {
        EXPECT_EQ (t.getModeAutoGainDb (m), DspTuning::kDefaultModeAutoGainDb[(size_t) m]);
        EXPECT_EQ (t.getModeEqScale (m), 2.0f);
    }
    EXPECT_EQ (t.getCurveCoefficient (9), 0.0f);
}

// What the kernel reads for a chunk stays inside the ranges, whatever was written.
TEST (DspTuning, TheKernelSnapshotHoldsClampedValues)
{
    DspTuning t;
    t.setSaturationPush (100.0f);
    t.setStereoMismatch (std::numeric_limits<float>::quiet_NaN());
    t.setModeAutoGainDb (3, -50.0f);
    t.setModeAutoGainOffsetDb (3, 9.0f);
    t.setModeEqScale (3, 0.0f);
    const auto s = t.takeSnapshot (3);
    EXPECT_EQ (s.saturationPush, 8.0f);
    EXPECT_EQ (s.stereoMismatch, 0.0f);
    EXPECT_EQ (s.totalAutoGainDb, -12.0f + 6.0f);
    EXPECT_EQ (s.eqScale, 1.0f);
}
