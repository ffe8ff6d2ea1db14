/*
 * Builds both oversamplers and every delay line at preparation, then serves the audio thread. It
 * hands out the oversampler for the switch's factor, clears state when the switch asks for a fresh
 * start, and delays the chunk so that each choice reports the latency the plan gives it. prepare
 * must run first, because the line sizes and the switch's plan come from it.
 */
#include "processor/OversamplingStage.h"

#include <cmath>
#include <initializer_list>

namespace
{
// The framework gives a fractional latency, and rounding turns it into the whole samples the plan
// uses. A missing oversampler counts as 0.
int roundedLatency (const juce::dsp::Oversampling<float>* oversampler) noexcept
{
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}
} // namespace

void OversamplingStage::prepare (double sampleRate, int channels, int maximumBlockSize, int lookahead, int choice)
{
    // Both factors are built here, x2 with one stage and x4 with two, so either choice is ready
    // before audio runs.
    for (auto [oversampler, stages] : { std::pair { &oversamplerX2, 1 }, std::pair { &oversamplerX4, 2 } })
    {
        *oversampler = std::make_unique<Oversampler> ((size_t) channels, (size_t) stages,
                                                      Oversampler::filterHalfBandPolyphaseIIR, true, true);
        (*oversampler)->initProcessing ((size_t) maximumBlockSize);
        (*oversampler)->reset();
    }

    OversamplingPlan plan;
    plan.sampleRate = sampleRate;
    plan.lookahead = lookahead;
    plan.latencyX2 = roundedLatency (oversamplerX2.get());
    plan.latencyX4 = roundedLatency (oversamplerX4.get());
    oversamplingSwitch.prepare (plan, OversamplingPlan::clampChoice (choice));

    // Room for the largest oversampler latency plus lookahead, with 8 spare samples. For example,
    // latency 10 and lookahead 13 give 31.
    maxDelaySamples = juce::jmax (0, plan.maxOversamplerLatency() + plan.lookahead + 8);
    const juce::dsp::ProcessSpec lineSpec { sampleRate, (juce::uint32) maximumBlockSize, 1 };

    for (auto* lines : { &alignment, &bypassDry, &deltaDry })
        for (auto& line : *lines)
        {
            line.setMaximumDelayInSamples (maxDelaySamples);
            line.prepare (lineSpec);
            line.reset();
        }
}

OversamplingStage::Oversampler* OversamplingStage::oversamplerFor (int factor) const noexcept
{
    // Any other factor, such as 1, gives nullptr, meaning no oversampling.
    return factor == 4 ? oversamplerX4.get() : (factor == 2 ? oversamplerX2.get() : nullptr);
}

void OversamplingStage::resetOversamplers() noexcept
{
    for (auto* oversampler : { oversamplerX2.get(), oversamplerX4.get() })
        if (oversampler != nullptr)
            oversampler->reset();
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
    // Without a pending request from the switch, nothing is reset.
    if (! oversamplingSwitch.takeFreshStateRequest())
        return false;

    resetOversamplers();
    resetDelayLines();
    return true;
}

void OversamplingStage::alignToReportedLatency (juce::AudioBuffer<float>& chunk) noexcept
{
    // Clamped to the size prepare gave the lines.
    const auto delay = juce::jmin (oversamplingSwitch.getAlignmentDelay(), maxDelaySamples);
    if (delay <= 0)
        return;

    const auto n = chunk.getNumSamples();

    // Only the first two channels have lines; any further channel passes through undelayed.
    for (int ch = 0; ch < juce::jmin (chunk.getNumChannels(), 2); ++ch)
    {
        auto& line = alignment[(size_t) ch];
        line.setDelay ((float) delay);
        auto* data = chunk.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
        {
            // Pushing before popping means a delay of d returns the sample pushed d steps earlier.
            line.pushSample (0, data[i]);
            data[i] = line.popSample (0);
        }
    }
}

int OversamplingStage::dryDelay() const noexcept
{
    // The dry paths follow the reported latency, kept within 0..maxDelaySamples.
    return juce::jlimit (0, maxDelaySamples, oversamplingSwitch.getReportedLatency());
}
