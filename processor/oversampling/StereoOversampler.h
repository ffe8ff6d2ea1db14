#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// 2x or 4x oversampling by cascaded half-band polyphase allpass stages, with the framework's
// filter designs at maximum quality, its structure and its latency made whole by the same first-order
// Thiran delay: the output equals juce::dsp::Oversampling<float> (filterHalfBandPolyphaseIIR, maximum
// quality, integer latency) sample for sample. What it does differently is the layout: both channels,
// and the two allpass paths of a stage, run side by side in one vector register, so a stage costs
// one chain of allpass sections instead of four.
//
// One or two channels. prepare() allocates; everything else is audio-thread safe.
class StereoOversampler
{
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kMaxStages = 2;

    // stages: 1 (2x) or 2 (4x). maximumBaseSamples: the longest block processSamplesUp will see.
    void prepare (int numChannels, int stages, int maximumBaseSamples);
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }
    // The framework's figure: the stages' group delay at DC plus the fractional delay that makes it whole.
    float getLatencyInSamples() const noexcept { return latency; }

    // Upsamples the first getNumChannels() channels of the input; the block returned (factor times
    // as long) is this object's and is read again by processSamplesDown. Empty when the input is
    // longer than prepared or the object is unprepared.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    int getNumChannels() const noexcept { return channels; }

private:
    // One 2x stage: the allpass coefficients of the direct and the delayed path for each direction,
    // lane by lane (left direct, right direct, left delayed, right delayed), and their states.
    struct Stage
    {
        struct Direction
        {
            std::vector<std::array<float, 4>> coefficients;   // per section, per lane
            std::vector<std::array<float, 4>> states;
            // Sections only the direct path has (it may have one more than the delayed path).
            bool lastSectionDirectOnly = false;
        };

        Direction up, down;
        float delayedLeft = 0.0f, delayedRight = 0.0f;   // the delayed path's last output (down)
        juce::AudioBuffer<float> buffer;                 // this stage's output at its own rate
    };

    void upsampleStage (Stage& stage, const float* inLeft, const float* inRight, int numSamples) noexcept;
    void downsampleStage (Stage& stage, float* outLeft, float* outRight, int numSamples) noexcept;
    void fractionalDelay (float* left, float* right, int numSamples) noexcept;

    std::array<Stage, kMaxStages> stageData;
    int numStages = 0, channels = 0, maximumSamples = 0;
    float latency = 0.0f;

    // The framework's Thiran delay: delay of 0.618 to 1.618 samples, so it reads the newest two inputs.
    float thiranDelay = 0.0f, thiranAlpha = 0.0f;
    float thiranPrevious[kMaxChannels] {}, thiranOutput[kMaxChannels] {};
    std::vector<float> silentRight;
};
