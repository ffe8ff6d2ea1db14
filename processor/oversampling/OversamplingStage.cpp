/*
 * Builds both oversamplers and hands their rounded latencies to the switch's plan, so that the
 * audio thread can pick the active oversampler from the switch's effective factor. After a switch
 * it clears the filter and delay state, and it delays the processed path and the dry paths to the
 * reported latency. Until prepare() has run, oversamplerFor() returns null.
 */
#include "processor/oversampling/OversamplingStage.h"

#include <cmath>
#include <initializer_list>

namespace
{
// The plan and the delay rings count whole samples, so a fractional latency is rounded to the
// nearest one.
int roundedLatency (const StereoOversampler& oversampler) noexcept
{
    return (int) std::lround (oversampler.getLatencyInSamples());
}
} // namespace

void OversamplingStage::prepare (double sampleRate, int channels, int maximumBlockSize, int lookahead, int choice)
{
    oversamplerX2.prepare (channels, 1, maximumBlockSize);
    oversamplerX4.prepare (channels, 2, maximumBlockSize);
    oversamplersPrepared = true;

    OversamplingPlan plan;
    plan.sampleRate = sampleRate;
    plan.lookahead = lookahead;
    plan.latencyX2 = roundedLatency (oversamplerX2);
    plan.latencyX4 = roundedLatency (oversamplerX4);
    oversamplingSwitch.prepare (plan, OversamplingPlan::clampChoice (choice));

    // Sized for the longest path: the oversampler latency that choice 2 maps to at this rate, plus
    // lookahead, plus 8 spare samples. With a latency of 10 and lookahead 13 that is 31, which
    // gives rings of 32.
    maxDelaySamples = juce::jmax (0, plan.maxOversamplerLatency() + plan.lookahead + 8);
    for (auto* lines : { &alignment, &bypassDry, &deltaDry })
        for (auto& line : *lines)
            line.prepare (maxDelaySamples);
}

OversamplingStage::Oversampler* OversamplingStage::oversamplerFor (int factor) noexcept
{
    if (! oversamplersPrepared)
        return nullptr;
    return factor == 4 ? &oversamplerX4 : (factor == 2 ? &oversamplerX2 : nullptr);
}

void OversamplingStage::resetOversamplers() noexcept
{
    oversamplerX2.reset();
    oversamplerX4.reset();
}

void OversamplingStage::resetActiveOversampler() noexcept
{
    if (auto* active = activeOversampler())
        active->reset();
}

void OversamplingStage::resetDelayLines() noexcept
{
    for (auto* lines : { &alignment, &bypassDry, &deltaDry })
        for (auto& line : *lines)
            line.reset();
}

bool OversamplingStage::clearForNewChoice() noexcept
{
    // The switch clears its flag on reading it, so only the first call after a change clears
    // state.
    if (! oversamplingSwitch.takeFreshStateRequest())
        return false;

    resetOversamplers();
    resetDelayLines();
    return true;
}

void OversamplingStage::alignToReportedLatency (juce::AudioBuffer<float>& chunk) noexcept
{
    const auto delay = juce::jmin (oversamplingSwitch.getAlignmentDelay(), maxDelaySamples);
    if (delay <= 0)
        return;

    const auto n = chunk.getNumSamples();

    // Only two channels have lines. A ring keeps its history, so a new delay reads further back at
    // once instead of refilling.
    for (int ch = 0; ch < juce::jmin (chunk.getNumChannels(), 2); ++ch)
    {
        auto& line = alignment[(size_t) ch];
        line.setDelay (delay);
        line.process (chunk.getWritePointer (ch), n);
    }
}

int OversamplingStage::dryDelay() const noexcept
{
    return juce::jlimit (0, maxDelaySamples, oversamplingSwitch.getReportedLatency());
}
