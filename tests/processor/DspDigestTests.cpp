// The DSP units' output, bit for bit, over a table of settings, held against digests taken from the
// plain scalar code before it was made faster. A faster form must give exactly the same samples; a
// digest changes only on purpose, with the reason in the commit that changes it.

#include "processor/limiters/CeilingLimiter.h"
#include "processor/curves/ClipKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// FNV-1a over the bit patterns, so -0 and 0 or two NaNs differ where the samples differ.
struct Digest
{
    // Every digest starts from this same fixed value, so equal sample sequences always give equal
    // digests and the hex strings in the case tables stay comparable between runs.
    std::uint64_t value = 14695981039346656037ull;

    // The float's bit pattern is copied into an integer with memcpy rather than converted, so the
    // value is never read as a number. Its four bytes are then folded in: each is xored into the
    // value, and the value is multiplied by the prime, wrapping modulo 2^64 as unsigned arithmetic
    // does.
    void add (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        // Bytes are taken by shifting the integer, lowest first, so the digest is the same on any
        // host byte order.
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }

    // Samples are folded in order, so the digest depends on their order as well as their values;
    // an empty vector leaves it unchanged.
    void add (const std::vector<float>& samples) noexcept
    {
        for (auto x : samples)
            add (x);
    }
};

// Loud noise with a slow sine under it and a quiet stretch, so limiters and curves work hard, let go
// and work again.
std::vector<float> programme (int length, unsigned seed, float amplitude)
{
    // A fixed seed makes each programme the same on every run; the renderers give left and right
    // different seeds so the channels are not identical.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // Every third stretch of 1500 samples, where (i / 1500) % 3 == 2, is quiet. For example,
        // samples 0 to 2999 are loud, 3000 to 4499 are at 0.05, and 4500 to 7499 are loud again.
        const float loudness = (i / 1500) % 3 == 2 ? 0.05f : 1.0f;
        // Before scaling, the noise term lies within ±0.7 and the sine within ±0.6, so peaks reach
        // 1.3 times the amplitude; at 1.6 that is about 2.08. A step of 0.013 rad per sample gives
        // a period of about 483 samples.
        v[(size_t) i] = amplitude * loudness * (0.7f * dist (rng) + 0.6f * std::sin (0.013f * (float) i));
    }
    return v;
}

std::string hex (std::uint64_t value)
{
    // Sixteen digits plus the terminator fit in 17 chars. Zero padding keeps the string at sixteen
    // lowercase digits, so it compares equal to the table entries as text.
    char text[20];
    std::snprintf (text, sizeof text, "%016llx", (unsigned long long) value);
    return text;
}

//==============================================================================
struct LimiterCase
{
    // Only used in the failure message.
    const char* name;
    double rate;
    bool stereo, dualMono, matrix, movingCeiling;
    // Host block size; the last block of the 9000 samples is whatever is left over.
    int block;
    const char* digest;
};

// Runs 9000 samples of two differently seeded programmes through one freshly prepared limiter,
// block by block. The reductions the limiter reports for each block are digested as they come, and
// the channels, processed in place, are digested once at the end.
std::uint64_t renderLimiter (const LimiterCase& c)
{
    constexpr int length = 9000;
    auto left = programme (length, 1, 1.6f), right = programme (length, 2, 1.3f);
    std::vector<float> ceiling ((size_t) length), output ((size_t) length), msPost ((size_t) length), mid ((size_t) length),
        side ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // The moving ceiling is 0.5 + 0.4·sin², which stays within [0.5, 0.9]; otherwise it is
        // held at 0.8.
        ceiling[(size_t) i] = c.movingCeiling ? 0.5f + 0.4f * std::sin (0.002f * (float) i) * std::sin (0.002f * (float) i) : 0.8f;
        // Output gain cycles through seven steps, 0.9, 0.914 … up to about 0.986, so a per-sample
        // path can't hide behind a constant.
        output[(size_t) i] = 0.9f + 0.1f * (float) (i % 7) / 7.0f;
        // With the matrix on, msPost ramps from 0 to 1 over the first 3000 samples and then holds
        // at 1.
        msPost[(size_t) i] = c.matrix ? std::min (1.0f, (float) i / 3000.0f) : 0.0f;
        mid[(size_t) i] = 1.2f;
        side[(size_t) i] = 0.7f;
    }

    CeilingLimiter limiter;
    limiter.prepare (c.rate);
    Digest digest;

    // The last block is cut by min. For example, with block 7, 9000 = 1285·7 + 5, so the final
    // call gets 5 samples.
    for (int start = 0; start < length; start += c.block)
    {
        const auto n = std::min (c.block, length - start);
        const auto at = (size_t) start;
        const CeilingStageInputs inputs { ceiling.data() + at, output.data() + at, msPost.data() + at, mid.data() + at,
                                          side.data() + at, c.dualMono };
        // A null right pointer selects mono; the right vector then stays untouched and is not
        // digested.
        const auto reduction = limiter.process (left.data() + at, c.stereo ? right.data() + at : nullptr, n, inputs);
        digest.add (reduction.leftDb);
        digest.add (reduction.rightDb);
        // The reset runs only when a block starts exactly at 4000. Of the cases below, only block
        // 1 reaches it, since 512, 64, 7 and 4096 do not divide 4000.
        if (start == 4000)
            limiter.reset();
    }

    digest.add (left);
    if (c.stereo)
        digest.add (right);
    return digest.value;
}

//==============================================================================
struct KernelCase
{
    // factor multiplies both the audio length and the rate, while the per-sample control buffers
    // stay at the base length.
    int mode, factor;
    double baseRate;
    bool stereo, dualMono, movingDrive, highPasses;
    const char* digest;
};

// The audio is factor times longer than the controls. For example, factor 4 gives 12000 samples at
// four times the base rate against 3000 entries of ceiling, drive and auto-gain.
std::uint64_t renderKernel (const KernelCase& c)
{
    constexpr int baseLength = 3000;
    const int length = baseLength * c.factor;
    const double rate = c.baseRate * c.factor;
    auto left = programme (length, 3, 1.4f), right = programme (length, 4, 1.1f);
    // autoGain starts at zero and is handed to the kernel, then digested last, so whatever the
    // kernel writes there is checked as well.
    std::vector<float> ceiling (baseLength), drive (baseLength), autoGain (baseLength);
    for (int i = 0; i < baseLength; ++i)
    {
        // The ceiling alternates between 0.6 and 0.9 every 700 base samples.
        ceiling[(size_t) i] = 0.6f + 0.3f * (float) ((i / 700) % 2);
        // A moving drive sweeps between 0 and 1; a fixed drive stays at full.
        drive[(size_t) i] = c.movingDrive ? 0.5f + 0.5f * std::sin (0.004f * (float) i) : 1.0f;
    }

    DspTuning tuning;
    if (c.highPasses)
    {
        tuning.setPreCurveHighPassHz (40.0f);
        tuning.setPostCurveHighPassHz (25.0f);
        tuning.setStereoMismatch (0.02f);
    }

    ClipKernel kernel;
    kernel.prepare (rate, c.mode);
    // Denormals are flushed for this scope, so the samples do not depend on the caller's
    // floating-point mode.
    juce::ScopedNoDenormals noDenormals;
    Digest digest;
    // 1500 and 2100 are multiples of 300, so both mode switches fall on chunk boundaries. The
    // neighbouring mode lasts two chunks, that is 600 base samples.
    constexpr int chunk = 300;

    for (int base = 0; base < baseLength; base += chunk)
    {
        const auto n = std::min (chunk, baseLength - base);
        // Halfway the mode moves to its neighbour and back, through the DC filter crossfade.
        if (base == 1500)
            kernel.setClipMode ((c.mode + 1) % ClipKernel::kNumModes);
        // Restores the case's own mode, so the last 900 base samples run in the original mode
        // again.
        if (base == 2100)
            kernel.setClipMode (c.mode);

        // Audio pointers advance by base·factor because the audio runs at the oversampled rate.
        float* channels[2] { left.data() + (size_t) (base * c.factor), right.data() + (size_t) (base * c.factor) };
        juce::dsp::AudioBlock<float> block (channels, c.stereo ? 2u : 1u, (size_t) (n * c.factor));
        // The per-sample buffers advance by base and cover n base-rate entries, so the kernel maps
        // each of them to factor audio samples.
        const ClipKernel::PerSampleBuffers perSample { ceiling.data() + base, drive.data() + base, autoGain.data() + base, n };
        float grLeft = 0.0f, grRight = 0.0f;
        kernel.runClipKernel (block, rate, c.factor, n, perSample, c.dualMono, tuning, grLeft, grRight);
        digest.add (grLeft);
        digest.add (grRight);
    }

    digest.add (left);
    if (c.stereo)
        digest.add (right);
    digest.add (autoGain);
    return digest.value;
}
} // namespace

//==============================================================================
TEST (DspDigest, LookaheadLimiterOutputIsUnchanged)
{
    // Rates run from 8 kHz to 192 kHz and block sizes from 1 to 4096, with mono, dual-mono, matrix
    // and moving-ceiling variants. Each case renders with a limiter of its own, so the cases do
    // not affect one another.
    const LimiterCase cases[] = {
        { "stereo 48k block 512", 48000.0, true, false, false, false, 512, "ecbbb6a0c397b6a8" },
        { "stereo 44.1k moving ceiling, matrix", 44100.0, true, false, true, true, 512, "2ac58eeaae5e8876" },
        { "dual mono 96k block 64", 96000.0, true, true, false, true, 64, "d62da48e60381424" },
        { "mono 44.1k block 7", 44100.0, false, false, false, true, 7, "429d11e25c8284eb" },
        { "stereo 192k block 1", 192000.0, true, false, true, false, 1, "0d2935ad246fbd12" },
        { "stereo 8k block 4096", 8000.0, true, false, false, true, 4096, "93bed7f8c9f822f4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hex (renderLimiter (c)), c.digest) << c.name;
}

TEST (DspDigest, ClipKernelOutputIsUnchanged)
{
    // Every mode at the base rate and the three factors, plus the variants that take other paths:
    // mono, dual mono, a moving drive, the tuning's high-pass filters.
    const KernelCase cases[] = {
        { 0, 1, 44100.0, true, false, false, false, "adfcf76cf7c53a92" },
        { 1, 1, 44100.0, true, false, false, false, "468265f63f75dee3" },
        { 2, 1, 44100.0, true, false, false, false, "362d51b22f410c45" },
        { 3, 1, 44100.0, true, false, false, false, "1076da89b0788e14" },
        { 4, 1, 44100.0, true, false, false, false, "0710830607a2ad6d" },
        { 5, 1, 44100.0, true, false, false, false, "36e79a250e21c70f" },
        { 6, 1, 44100.0, true, false, false, false, "e8f1cabd9aa8344f" },
        { 7, 1, 44100.0, true, false, false, false, "b32ced686e4e1c75" },
        { 8, 1, 44100.0, true, false, false, false, "46026d87bf662b99" },
        { 9, 1, 44100.0, true, false, false, false, "3fc27398d3c37da1" },
        { 0, 4, 48000.0, true, false, true, false, "f4e0133a40546c58" },
        { 1, 4, 48000.0, true, false, true, false, "a0433ad7271e8ee9" },
        { 2, 4, 48000.0, true, false, true, false, "bfa5f795ce969e1f" },
        { 3, 4, 48000.0, true, false, true, false, "e6d1f7f03591a43d" },
        { 4, 4, 48000.0, true, false, true, false, "b509bf6f51d2d6ef" },
        { 5, 4, 48000.0, true, false, true, false, "3042d74be36fd07a" },
        { 6, 4, 48000.0, true, false, true, false, "7fc0194b93992814" },
        { 7, 4, 48000.0, true, false, true, false, "dab0273a61890d26" },
        { 8, 4, 48000.0, true, false, true, false, "a3cf3a6e41ef2cf3" },
        { 9, 4, 48000.0, true, false, true, false, "75362454c45f22ef" },
        { 2, 2, 96000.0, true, true, false, false, "03ea97a9e0126c68" },
        { 5, 2, 96000.0, true, true, true, true, "154422bdc40e80ba" },
        { 3, 2, 44100.0, false, false, true, true, "f8d64ed3573c5d53" },
        { 9, 4, 44100.0, false, false, false, false, "e090b356f3c10281" },
        { 6, 1, 96000.0, true, true, true, true, "67425b37cce8e316" },
    };

    // The hex text is compared rather than the integer, so a failure prints both digests in the
    // form the table stores.
    for (const auto& c : cases)
        EXPECT_EQ (hex (renderKernel (c)), c.digest)
            << "mode " << c.mode << " factor " << c.factor << " rate " << c.baseRate << (c.stereo ? " stereo" : " mono")
            << (c.dualMono ? " dual" : "") << (c.movingDrive ? " moving" : "") << (c.highPasses ? " high-passes" : "");
}
