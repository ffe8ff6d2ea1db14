#pragma once

#include <array>
#include <cstdint>
#include <vector>

// True-peak look-ahead limiter that holds the output under the ceiling, plus the plain clamp
// used when no latency is allowed. Both apply the post-clip mid/side matrix first and the
// output gain last, so the limiter sees the final stereo image.

// Interpolation filters for the three fractional positions between two samples.
struct TruePeakPhases
{
    static constexpr int kTaps = 24;
    std::array<std::array<float, kTaps>, 3> coefficients {};

    // Kaiser-windowed sinc (beta 6), each phase normalised to unit gain at DC.
    static TruePeakPhases design();
};

// Estimates the inter-sample peak around the sample 12 steps behind the newest input.
class TruePeakEstimator
{
public:
    void reset() noexcept;
    float process (float x, const TruePeakPhases& phases) noexcept;

private:
    // Every sample is stored twice so the 24 newest are always contiguous.
    std::array<float, 2 * TruePeakPhases::kTaps> ring {};
    int index = 0;
    float previousThreeQuarter = 0.0f;
    float previousEstimate = 0.0f;
};

// Sliding minimum of the target gains over the window, an instant drop with exponential
// release, then a moving average over the same window, so the gain reaches the required
// value exactly when the delayed peak leaves the look-ahead ring.
class LookaheadGainWindow
{
public:
    // Allocates; call before the audio thread runs.
    void prepare (int windowLength);
    void reset() noexcept;
    float process (float targetGain, float releaseCoefficient) noexcept;

private:
    struct Entry
    {
        std::int64_t sampleNumber = 0;
        float gain = 1.0f;
    };

    int window = 1;                  // M
    std::vector<Entry> queue;        // ring, capacity M + 1
    int queueHead = 0;
    int queueSize = 0;
    // 64-bit so hours of playback never wrap and corrupt the ordering of the queue.
    std::int64_t sampleCounter = 0;
    float heldGain = 1.0f;
    std::vector<float> average;
    double averageSum = 0.0;
    int averageIndex = 0;
};

struct LookaheadEntry
{
    float left = 0.0f;
    float right = 0.0f;
    float ceiling = 1.0f;
    float output = 1.0f;
    bool dualMono = false;
};

// Per-sample control values the ceiling stage reads for one chunk (base rate).
struct CeilingStageInputs
{
    const float* ceiling = nullptr;   // linear ceiling gain
    const float* output = nullptr;    // linear output gain
    const float* msPost = nullptr;    // post-clip matrix weight 0..1
    const float* mid = nullptr;       // mid gain
    const float* side = nullptr;      // side gain
    bool dualMono = false;
};

struct CeilingGainReduction
{
    float leftDb = 0.0f;
    float rightDb = 0.0f;
};

class CeilingLimiter
{
public:
    static int lookaheadLengthFor (double sampleRate) noexcept;

    // Allocates; sets the look-ahead for the rate and resets.
    void prepare (double sampleRate);
    void reset() noexcept;

    int getLookaheadLength() const noexcept { return lookahead; }

    // Look-ahead stage. right is null for mono. Returns the limiter's own gain reduction
    // (the caller adds the kernel's).
    CeilingGainReduction process (float* left, float* right, int numSamples,
                                  const CeilingStageInputs& inputs) noexcept;

    // Zero-latency stage: clamp, post-clip matrix, clamp again, output gain.
    static void processZeroClamp (float* left, float* right, int numSamples,
                                  const CeilingStageInputs& inputs) noexcept;

private:
    TruePeakPhases phases = TruePeakPhases::design();
    std::array<TruePeakEstimator, 2> estimator;
    std::array<LookaheadGainWindow, 3> gainWindow;   // left, right, linked
    std::vector<LookaheadEntry> delayRing;
    int writeIndex = 0;
    int lookahead = 13;
    float releaseCoefficient = 0.0f;
};
