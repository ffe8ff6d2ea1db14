#pragma once

#include <algorithm>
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
    // Longest run processBlock takes at once.
    static constexpr int kMaxBlock = 64;

    void reset() noexcept;
    float process (float x, const TruePeakPhases& phases) noexcept;

    // The estimates for up to kMaxBlock consecutive inputs, the same as process() on each in turn.
    // The interpolation filters run over four positions in time at once, each position summing its
    // taps in the order process() does, so the result is exact.
    void processBlock (const float* input, float* estimates, int numSamples, const TruePeakPhases& phases) noexcept;

private:
    static constexpr int kHistory = TruePeakPhases::kTaps - 1;

    // The 23 previous inputs, oldest first, then the block being estimated.
    alignas (16) std::array<float, kHistory + kMaxBlock> history {};
    alignas (16) std::array<float, kMaxBlock> interpolated[3] {};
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

    float process (float targetGain, float releaseCoefficient) noexcept
    {
        if (capacity == 0)
            return 1.0f;

        return gainFromSum (advance (targetGain, releaseCoefficient));
    }

    double getWindowLength() const noexcept { return (double) window; }

    // The window's gain from the running sum advance() returns.
    float gainFromSum (double sum) const noexcept { return (float) std::clamp (sum / (double) window, 0.0, 1.0); }

    // One step of the recursive part: the minimum, the held gain and the running sum of the average
    // (the division that turns the sum into the gain can run later, over a whole run, in gainFromSum).
    // A window that was never prepared keeps a sum of exactly its length, a gain of 1.
    double advance (float targetGain, float releaseCoefficient) noexcept
    {
        if (capacity == 0)
            return (double) window;

        // Oldest entries that left the window go first, then every entry the new gain undercuts.
        while (queueSize > 0 && sampleCounter - queue[(size_t) queueHead].sampleNumber >= window)
        {
            queueHead = queueHead + 1 == capacity ? 0 : queueHead + 1;
            --queueSize;
        }

        while (queueSize > 0 && queue[(size_t) slotIndex (queueSize - 1)].gain >= targetGain)
            --queueSize;

        queue[(size_t) slotIndex (queueSize)] = { sampleCounter, targetGain };
        ++queueSize;
        ++sampleCounter;

        heldGain = std::min (releaseCoefficient * heldGain + (1.0f - releaseCoefficient), queue[(size_t) queueHead].gain);

        averageSum += (double) heldGain - (double) average[(size_t) averageIndex];
        average[(size_t) averageIndex] = heldGain;
        averageIndex = averageIndex + 1 == window ? 0 : averageIndex + 1;

        return averageSum;
    }

private:
    struct Entry
    {
        std::int64_t sampleNumber = 0;
        float gain = 1.0f;
    };

    // offset < capacity, so one subtraction wraps it.
    int slotIndex (int offset) const noexcept
    {
        const auto index = queueHead + offset;
        return index >= capacity ? index - capacity : index;
    }

    int window = 1;                  // M
    std::vector<Entry> queue;        // ring, capacity M + 1
    int capacity = 0;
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
    int ceilingTapIndex = 0;   // the entry 12 samples behind the newest, whose ceiling the estimate lags with
    // One run of the estimator's block length, passed between the steps of process().
    static constexpr int kRun = TruePeakEstimator::kMaxBlock;
    alignas (16) std::array<float, kRun> matrixed[2] {}, estimates[2] {};
    alignas (16) std::array<float, kRun> targetGains[3] {};    // left, right, linked
    alignas (16) std::array<double, kRun> windowSums[3] {};
    std::array<LookaheadEntry, kRun> delayed {};
    int lookahead = 13;
    float releaseCoefficient = 0.0f;
};
