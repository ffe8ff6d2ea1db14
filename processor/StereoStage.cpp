#include "processor/StereoStage.h"

#include <algorithm>

namespace
{
// The framework's filter refuses cut-offs at or above Nyquist; only absurd host rates get here.
float belowNyquist (float cutoff, double sampleRate) noexcept
{
    return std::min (cutoff, 0.49f * (float) sampleRate);
}
} // namespace

float StereoStage::highPassCutoff (float value, double sampleRate) noexcept
{
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    return belowNyquist (value < 5.0f ? 5.0f : std::min ({ value, 500.0f, top }), sampleRate);
}

float StereoStage::lowPassCutoff (float value, double sampleRate) noexcept
{
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    return belowNyquist (value < 5.0f ? 5.0f : std::min (value, top), sampleRate);
}

void StereoStage::setCutoff (Filter& filter, float cutoff) noexcept
{
    // Recomputes the coefficients only; the filter's state carries on.
    if (filter.getCutoffFrequency() != cutoff)
        filter.setCutoffFrequency (cutoff);
}

void StereoStage::prepare (double sampleRate, [[maybe_unused]] int maximumBlockSize, float highPassHz, float lowPassHz)
{
    rate = sampleRate;

    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[(size_t) ch].prepare (Filter::Type::highPass, sampleRate, 0.707f, highPassCutoff (highPassHz, sampleRate));
        outputLowPass[(size_t) ch].prepare (Filter::Type::lowPass, sampleRate, 0.707f, lowPassCutoff (lowPassHz, sampleRate));
    }

    reset();
}

void StereoStage::reset() noexcept
{
    for (auto& f : outputHighPass)
        f.reset();
    for (auto& f : outputLowPass)
        f.reset();
}

void StereoStage::runPreClipStage (float* left, float* right, int numSamples, const PerSampleControls& c) noexcept
{
    const bool stereo = right != nullptr;
    const auto channels = stereo ? 2 : 1;

    if (! c.highPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputHighPass[(size_t) ch], highPassCutoff (c.highPassHz[0], rate));

    if (! c.lowPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputLowPass[(size_t) ch], lowPassCutoff (c.lowPassHz[0], rate));

    for (int j = 0; j < numSamples; ++j)
    {
        const auto i = (size_t) j;
        const auto gi = c.input[i];
        const auto eh = c.highPassOn[i];
        const auto el = c.lowPassOn[i];

        if (c.highPassMoves)
        {
            const auto fc = highPassCutoff (c.highPassHz[i], rate);
            for (int ch = 0; ch < channels; ++ch)
                setCutoff (outputHighPass[(size_t) ch], fc);
        }

        if (c.lowPassMoves)
        {
            const auto fc = lowPassCutoff (c.lowPassHz[i], rate);
            for (int ch = 0; ch < channels; ++ch)
                setCutoff (outputLowPass[(size_t) ch], fc);
        }

        auto l = left[j] * gi;

        if (stereo)
        {
            auto r = right[j] * gi;
            applyMidSideMatrix (l, r, 1.0f - c.msPost[i], c.mid[i], c.side[i]);

            r += (outputHighPass[1].processSample (r) - r) * eh;
            r += (outputLowPass[1].processSample (r) - r) * el;
            right[j] = r;
        }

        l += (outputHighPass[0].processSample (l) - l) * eh;
        l += (outputLowPass[0].processSample (l) - l) * el;
        left[j] = l;
    }
}
