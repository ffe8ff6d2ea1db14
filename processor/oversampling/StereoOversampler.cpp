/*
 * Upsamples a stereo block through cascaded half-band polyphase IIR allpass stages built from the
 * JUCE filter design, doubling the rate at each stage. On the way back down it adds a first-order
 * allpass fractional delay, so that the total latency is a whole number of samples. prepare()
 * builds the coefficients, buffers and latency, and it must come first. processSamplesUp() leaves
 * each stage's output in that stage's buffer and returns a view of the last one, which the caller
 * processes in place. processSamplesDown() then walks the stages back, each writing into the
 * buffer of the stage before it. Both channels and both polyphase paths run together as four SIMD
 * lanes.
 */
#include "processor/oversampling/StereoOversampler.h"

#include <algorithm>
#include <cmath>

#include "processor/vector/VectorSupport.h"

namespace
{
using Design = juce::dsp::FilterDesign<float>;

// The framework's figures for stage n at maximum quality, in the same float arithmetic.
struct StageDesign
{
    float transitionUp, stopbandUp, transitionDown, stopbandDown;
};

StageDesign designFor (int n) noexcept
{
    // The first stage gets half the transition width, and the stopband rises 10 dB per stage: up
    // is 0.05 and -90 dB for stage 0, then 0.10 and -80 dB for stage 1.
    const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
    const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
    return { twUp, -90.0f + 10.0f * (float) n, twDown, -75.0f + 10.0f * (float) n };
}

// The allpass coefficients of one direction, in the framework's order: the direct path's sections,
// then the delayed path's after its leading unit delay.
std::vector<float> allpassCoefficients (float transitionWidth, float stopbandDb)
{
    auto structure = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    // Index 0 of the delayed path is its unit delay, which has no allpass coefficient;
    // downsampleStage() and the upsampling interleave supply that delay instead.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // Sections 0..d-1 direct, d.. delayed, as the framework splits them: the delayed path holds half
    // (rounded down) of all sections.
    std::vector<float> all (direct);
    all.insert (all.end(), delayed.begin(), delayed.end());
    return all;
}

// The framework clears the allpass states near zero after each block only when it is built with
// JUCE_DSP_ENABLE_SNAP_TO_ZERO (this plug-in turns it off and runs with denormals flushed); follow it.
void snapStatesToZero (std::vector<std::array<float, 4>>& states) noexcept
{
#if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    // Values within plus or minus 1e-8, and NaN (for which both comparisons fail), become exact
    // zeros.
    for (auto& state : states)
        for (auto& x : state)
            if (! (x < -1.0e-8f || x > 1.0e-8f))
                x = 0.0f;
#else
    juce::ignoreUnused (states);
#endif
}

// Lanes: 0 left direct, 1 right direct, 2 left delayed, 3 right delayed. Each allpass section
// computes out = a x + s, s = x - a out, exactly as the framework does per channel and path; a
// last section of the direct path alone leaves the delayed lanes as they come.
class AllpassLanes
{
public:
    using Float4 = vector_support::Float4;

    template <typename Direction>
    explicit AllpassLanes (const Direction& direction) noexcept
        : sections ((int) direction.coefficients.size()),
          shared (direction.lastSectionDirectOnly ? sections - 1 : sections),
          directLanes (Float4::of (1.0f, 1.0f, 0.0f, 0.0f) > 0.0f)
    {
        jassert (sections <= kMaxSections);
        for (int s = 0; s < sections; ++s)
        {
            a[s] = vector_support::load<Float4> (direction.coefficients[(size_t) s].data());
            st[s] = vector_support::load<Float4> (direction.states[(size_t) s].data());
        }
    }

    TROVANELLO_ALWAYS_INLINE Float4 step (Float4 x) noexcept
    {
        for (int s = 0; s < shared; ++s)
            x = section (s, x);
        // The extra direct section runs on all lanes, but the delayed lanes keep their input.
        // Their coefficient of 0 makes that section's result unused there.
        if (shared < sections)
            x = select (directLanes, section (shared, x), x);
        return x;
    }

    template <typename Direction>
    void storeStates (Direction& direction) const noexcept
    {
        for (int s = 0; s < sections; ++s)
            vector_support::store (direction.states[(size_t) s].data(), st[s]);
    }

private:
    TROVANELLO_ALWAYS_INLINE Float4 section (int s, Float4 x) noexcept
    {
        // The states live in registers for the whole block and go back to the stage only through
        // storeStates().
        const Float4 y = a[s] * x + st[s];
        st[s] = x - a[s] * y;
        return y;
    }

    static constexpr int kMaxSections = 16;
    const int sections, shared;
    const Float4::Mask directLanes;
    Float4 a[kMaxSections], st[kMaxSections];
};
} // namespace

//==============================================================================
void StereoOversampler::prepare (int numChannels, int stages, int maximumBaseSamples)
{
    // Out-of-range arguments are clamped rather than rejected, so that prepare() always leaves a
    // usable setup.
    channels = std::clamp (numChannels, 1, kMaxChannels);
    numStages = std::clamp (stages, 1, kMaxStages);
    maximumSamples = std::max (1, maximumBaseSamples);

    for (int n = 0; n < numStages; ++n)
    {
        const auto design = designFor (n);
        auto& stage = stageData[(size_t) n];

        for (auto [direction, coefficients] : { std::pair { &stage.up, allpassCoefficients (design.transitionUp, design.stopbandUp) },
                                                std::pair { &stage.down, allpassCoefficients (design.transitionDown, design.stopbandDown) } })
        {
            const auto total = (int) coefficients.size();
            // For example, 7 sections split into 3 delayed and 4 direct, and the fourth direct
            // section runs alone.
            const auto delayedSections = total / 2;
            const auto directSections = total - delayedSections;
            direction->coefficients.assign ((size_t) directSections, {});
            direction->states.assign ((size_t) directSections, {});
            direction->lastSectionDirectOnly = directSections > delayedSections;

            for (int s = 0; s < directSections; ++s)
            {
                const auto direct = coefficients[(size_t) s];
                // Past the delayed path's end the delayed lanes get a coefficient of 0.
                const auto delayed = s < delayedSections ? coefficients[(size_t) (directSections + s)] : 0.0f;
                direction->coefficients[(size_t) s] = { direct, direct, delayed, delayed };
            }
        }

        // Each stage holds its own output rate: with 512 base samples, stage 0 holds 1024 and
        // stage 1 holds 2048.
        stage.buffer.setSize (kMaxChannels, maximumSamples << (n + 1));
    }

    // The framework's latency: its stages' own figure, then the fractional delay it adds to make it whole.
    {
        // A framework oversampler is built here only to read its uncompensated latency for the
        // same channel count and stage count.
        juce::dsp::Oversampling<float> framework ((size_t) channels, (size_t) numStages,
                                                  juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        const auto uncompensated = framework.getLatencyInSamples();

        // The added delay makes the total whole and is never below 0.618. An uncompensated 3.3
        // gives 0.7 and a total of 4. An uncompensated 3.6 gives 0.4, raised to 1.4, and a total
        // of 5.
        auto delay = 1.0f - (uncompensated - std::floor (uncompensated));
        if (delay == 1.0f)
            delay = 0.0f;
        else if (delay < 0.618f)
            delay += 1.0f;

        thiranDelay = delay;
        latency = uncompensated + delay;

        // The framework's Thiran line keeps at least 0.618 samples of fraction, so here it always
        // reads the newest input and the one before.
        auto delayInt = (int) std::floor (delay);
        auto delayFrac = delay - (float) delayInt;
        if (delayFrac < 0.618f && delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
        jassert (delayInt == 0);
        // A fraction of 1.4 gives alpha = -0.4 / 2.4, about -0.167. A fraction of 0.7 gives about
        // 0.176.
        thiranAlpha = (1 - delayFrac) / (1 + delayFrac);
    }

    // Zeros that feed the right lanes when the input is mono.
    silentRight.assign ((size_t) maximumSamples, 0.0f);
    reset();
}

void StereoOversampler::reset() noexcept
{
    for (auto& stage : stageData)
    {
        for (auto* direction : { &stage.up, &stage.down })
            for (auto& state : direction->states)
                state.fill (0.0f);
        stage.delayedLeft = stage.delayedRight = 0.0f;
        stage.buffer.clear();
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        thiranPrevious[ch] = thiranOutput[ch] = 0.0f;
}

//==============================================================================
juce::dsp::AudioBlock<float> StereoOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto n = (int) input.getNumSamples();
    // A block longer than prepared, or with too few channels, yields an empty block and leaves the
    // state untouched.
    if (numStages == 0 || n > maximumSamples || (int) input.getNumChannels() < channels)
        return {};

    const float* left = input.getChannelPointer (0);
    const float* right = channels > 1 ? input.getChannelPointer (1) : silentRight.data();
    int length = n;

    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stageData[(size_t) s];
        // Each stage reads the previous stage's output, or the input for stage 0, and doubles the
        // length.
        upsampleStage (stage, left, right, length);
        length *= 2;
        left = stage.buffer.getReadPointer (0);
        right = stage.buffer.getReadPointer (1);
    }

    auto& last = stageData[(size_t) numStages - 1];
    // The view aliases the last stage's buffer, so the next call to either direction overwrites
    // it.
    return juce::dsp::AudioBlock<float> (last.buffer).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) length);
}

void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto n = (int) output.getNumSamples();
    if (numStages == 0 || n > maximumSamples || (int) output.getNumChannels() < channels)
        return;

    // Each stage writes into the buffer of the stage before it, the first into the output.
    for (int s = numStages - 1; s >= 0; --s)
    {
        auto& stage = stageData[(size_t) s];
        // Stage s runs at 2^s times the base rate, so it produces n << s samples.
        const auto outLength = n << s;
        float* left;
        float* right;

        if (s > 0)
        {
            auto& target = stageData[(size_t) s - 1].buffer;
            left = target.getWritePointer (0);
            right = target.getWritePointer (1);
        }
        else
        {
            left = output.getChannelPointer (0);
            right = channels > 1 ? output.getChannelPointer (1) : nullptr;
        }

        downsampleStage (stage, left, right, outLength);
    }

    // The filter runs only at the base rate, on the final output.
    if (thiranDelay > 0.0f)
        fractionalDelay (output.getChannelPointer (0), channels > 1 ? output.getChannelPointer (1) : nullptr, n);
}

void StereoOversampler::upsampleStage (Stage& stage, const float* inLeft, const float* inRight, int numSamples) noexcept
{
    auto& up = stage.up;
    auto* outLeft = stage.buffer.getWritePointer (0);
    auto* outRight = stage.buffer.getWritePointer (1);

    AllpassLanes chain (up);

    for (int i = 0; i < numSamples; ++i)
    {
        alignas (16) float lanes[4];
        // Each input sample feeds both paths: the direct lanes give the even output sample and the
        // delayed lanes give the odd one.
        vector_support::store (lanes, chain.step (vector_support::Float4::of (inLeft[i], inRight[i], inLeft[i], inRight[i])));
        outLeft[2 * i] = lanes[0];
        outRight[2 * i] = lanes[1];
        outLeft[2 * i + 1] = lanes[2];
        outRight[2 * i + 1] = lanes[3];
    }

    chain.storeStates (up);

    snapStatesToZero (up.states);
}

void StereoOversampler::downsampleStage (Stage& stage, float* outLeft, float* outRight, int numSamples) noexcept
{
    auto& down = stage.down;
    const auto* inLeft = stage.buffer.getReadPointer (0);
    const auto* inRight = stage.buffer.getReadPointer (1);
    float delayedLeft = stage.delayedLeft, delayedRight = stage.delayedRight;

    AllpassLanes chain (down);

    for (int i = 0; i < numSamples; ++i)
    {
        alignas (16) float lanes[4];
        vector_support::store (lanes, chain.step (vector_support::Float4::of (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1],
                                                                               inRight[2 * i + 1])));
        // Even inputs go through the direct lanes and odd inputs through the delayed lanes. Each
        // output averages the direct result with the delayed lanes' result from the previous step,
        // which carries across blocks in the stage.
        outLeft[i] = (delayedLeft + lanes[0]) * 0.5f;
        if (outRight != nullptr)
            outRight[i] = (delayedRight + lanes[1]) * 0.5f;
        delayedLeft = lanes[2];
        delayedRight = lanes[3];
    }

    chain.storeStates (down);

    stage.delayedLeft = delayedLeft;
    stage.delayedRight = delayedRight;

    snapStatesToZero (down.states);
}

void StereoOversampler::fractionalDelay (float* left, float* right, int numSamples) noexcept
{
    float* data[kMaxChannels] { left, right };

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        if (data[ch] == nullptr)
            continue;

        auto previous = thiranPrevious[ch], v = thiranOutput[ch];
        auto* x = data[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto newest = x[i];
            // A first-order allpass, y[n] = x[n-1] + alpha (x[n] - y[n-1]). Its previous input and
            // previous output are kept per channel between blocks.
            const auto y = previous + thiranAlpha * (newest - v);
            v = y;
            previous = newest;
            x[i] = y;
        }
        thiranPrevious[ch] = previous;
        thiranOutput[ch] = v;
    }
}
