#pragma once

// What tests reach inside the processor for: the flags the audio thread raises for the message
// thread, which a test raises itself to stand in for it, and the wiring the constructor does.

#include "processor/PluginProcessor.h"

struct ProcessorTestSeam
{
    static bool isPrepared (const TrovanelloAudioProcessor& p) noexcept { return p.isPrepared.load(); }

    static std::atomic<bool>& stateReloadPending (TrovanelloAudioProcessor& p) noexcept { return p.stateReloadPending; }

    static std::atomic<bool>& writeBackPending (TrovanelloAudioProcessor& p) noexcept { return p.oversamplingWriteBackPending; }
    static std::atomic<juce::int32>& writeBackIndex (TrovanelloAudioProcessor& p) noexcept { return p.oversamplingWriteBackIndex; }

    static const auto& rawParameterValues (const TrovanelloAudioProcessor& p) noexcept { return p.rawParameterValues; }
};
