#pragma once

#include "processor/oversampling/FixedDelayRing.h"
#include "processor/oversampling/OversamplingSwitch.h"
#include "processor/oversampling/StereoOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Everything that depends on the "Oversampling" choice: the two oversamplers, the plan of what
// each choice means at the prepared rate, the live switch between choices, and the three delay
// lines that line the signal paths up with the reported latency (the alignment of the smaller
// factor, the dry signal for "Bypass" and the dry signal for delta listening).
class OversamplingStage
{
public:
    using DelayLine = FixedDelayRing;
    using Oversampler = StereoOversampler;

    explicit OversamplingStage (OversamplingSwitch::Environment& environment) : oversamplingSwitch (environment) {}

    // Message thread. Builds both oversamplers, so a live switch only clears state; their latencies
    // come from the filter design and are read, not assumed.
    void prepare (double sampleRate, int channels, int maximumBlockSize, int lookahead, int choice);
    // releaseResources: cancels any switch.
    void release() noexcept { oversamplingSwitch.release(); }

    // The oversampler for a factor of 2 or 4; null otherwise (and before preparation).
    Oversampler* oversamplerFor (int factor) noexcept;
    Oversampler* activeOversampler() noexcept { return oversamplerFor (oversamplingSwitch.getEffectiveFactor()); }

    void resetOversamplers() noexcept;
    void resetActiveOversampler() noexcept;
    void resetDelayLines() noexcept;

    // After the switch ran: when it changed factor or latency, clears the oversamplers and the
    // delay lines and returns true, so that the caller clears the kernel and the limiters too.
    bool clearForNewChoice() noexcept;

    // Delays the processed chunk so that the active choice lines up with the reported latency.
    void alignToReportedLatency (juce::AudioBuffer<float>& chunk) noexcept;
    // How far the dry paths are delayed: the reported latency.
    int dryDelay() const noexcept;
    DelayLine& bypassDryLine (int channel) noexcept { return bypassDry[(size_t) channel]; }
    DelayLine& deltaDryLine (int channel) noexcept { return deltaDry[(size_t) channel]; }

    OversamplingSwitch& getSwitch() noexcept { return oversamplingSwitch; }
    const OversamplingSwitch& getSwitch() const noexcept { return oversamplingSwitch; }

private:
    Oversampler oversamplerX2, oversamplerX4;
    bool oversamplersPrepared = false;
    OversamplingSwitch oversamplingSwitch;
    std::array<DelayLine, 2> alignment, bypassDry, deltaDry;
    int maxDelaySamples = 0;
};
