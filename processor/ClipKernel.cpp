#include "processor/ClipKernel.h"

#include <algorithm>
#include <cmath>

// Interim body: a plain clamp at the ceiling with unity auto-gain. The curves follow.

void ClipKernel::Biquad::designHighPass (double, double, double) noexcept {}
void ClipKernel::Biquad::designLowPass (double, double, double) noexcept {}
void ClipKernel::Biquad::designPeaking (double, double, double, double) noexcept {}
bool ClipKernel::Biquad::beginDesign (Kind, double&, double&, double&, double) noexcept { return false; }

ClipKernel::ClipKernel() noexcept = default;

void ClipKernel::prepare (double internalRate, int mode) noexcept
{
    clipMode = juce::jlimit (0, kNumModes - 1, mode);
    resetKernelState (internalRate);
}

void ClipKernel::resetKernelState (double) noexcept
{
    clearModeState();
    gainReductionDb[0] = gainReductionDb[1] = 0.0f;
}

void ClipKernel::clearModeState() noexcept {}

void ClipKernel::setClipMode (int mode) noexcept
{
    mode = juce::jlimit (0, kNumModes - 1, mode);
    if (mode != clipMode)
    {
        clipMode = mode;
        clearModeState();
    }
}

void ClipKernel::runClipKernel (juce::dsp::AudioBlock<float> block, double, int factor, int baseSamples,
                                const PerSampleBuffers& perSample, bool, const DspTuning&,
                                float& gainReductionLeftDb, float& gainReductionRightDb) noexcept
{
    factor = std::max (1, factor);
    const auto numChannels = std::min ((int) block.getNumChannels(), (int) kMaxChannels);
    if (numChannels < 1 || baseSamples < 1 || (int) block.getNumSamples() < factor * baseSamples
        || perSample.ceiling == nullptr || perSample.drive == nullptr || perSample.autoGain == nullptr
        || perSample.length < baseSamples)
        return;

    for (int i = 0; i < baseSamples; ++i)
        perSample.autoGain[i] = 1.0f;

    float ratio[kMaxChannels] { 1.0f, 1.0f };
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = block.getChannelPointer ((size_t) ch);
        for (int j = 0; j < factor * baseSamples; ++j)
        {
            const auto K = std::max (perSample.ceiling[j / factor], 1.0e-7f);
            const auto normalised = samples[j] / K;
            const auto shaped = juce::jlimit (-1.0f, 1.0f, normalised);
            if (std::abs (normalised) > 1.0f)
                ratio[ch] = std::min (ratio[ch], (std::abs (shaped) + 1.0e-9f) / (std::abs (normalised) + 1.0e-9f));
            samples[j] = juce::jlimit (-K, K, shaped * K);
        }
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        gainReductionDb[ch] = ratio[ch] > 0.0f ? std::max (20.0f * std::log10 (ratio[ch]), -60.0f) : -60.0f;
    if (numChannels == 1)
        gainReductionDb[1] = gainReductionDb[0];
    gainReductionLeftDb = gainReductionDb[0];
    gainReductionRightDb = gainReductionDb[1];
}

float ClipKernel::getGainReductionDb (int channel) const noexcept
{
    return gainReductionDb[juce::jlimit (0, kMaxChannels - 1, channel)];
}

float ClipKernel::curveSample (float x, int, float, float, float, float, int, const DspTuning::Snapshot&) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, x);
}

const ClipKernel::CurveParams& ClipKernel::updateCurveParams (float, bool, int, double) noexcept { return curveParams; }
void ClipKernel::updateColourEq (int, float, double, float) noexcept {}
void ClipKernel::initDcBanks (double) noexcept {}

float ClipKernel::knee (float x, float t, float p) noexcept
{
    const auto c = juce::jlimit (0.0f, 1.0f, x);
    t = juce::jlimit (0.0f, 1.0f, t);
    if (c <= 0.5f)
        return 2.0f * c * t;
    return t + (1.0f - t) * std::pow (2.0f * (c - 0.5f), std::max (p, 0.05f));
}

const ClipKernel::Biquad& ClipKernel::getColourSection (int channel, int section) const noexcept
{
    channel = juce::jlimit (0, kMaxChannels - 1, channel);
    return section == 0 ? colourPeak1[channel] : (section == 1 ? colourPeak2[channel] : colourLowPass[channel]);
}

float ClipKernel::getDcFilterMix (int channel) const noexcept
{
    return dcMixSmoother[juce::jlimit (0, kMaxChannels - 1, channel)].getCurrentValue();
}
