#pragma once

// What the fuzzers feed with arbitrary bytes; the normal test run replays the seed corpus
// through the same functions. Each returns false when an invariant broke.

#include "processor/PluginProcessor.h"
#include "state/PresetManager.h"
#include "tests/state/ParameterStateHolder.h"

#include <climits>
#include <cmath>

namespace trovanello::fuzz
{
// Whatever a host hands over, both slots keep blocks that decode and the parameters stay in range.
inline bool restoreArbitraryState (TrovanelloAudioProcessor& processor, const juce::uint8* data, size_t size)
{
    processor.setStateInformation (data, (int) std::min (size, (size_t) INT_MAX));
    auto& comparison = processor.comparison();

    for (int slot = 0; slot < 2; ++slot)
        if (! comparison.isValidSlotState (comparison.getStoredSlotState (slot)))
            return false;

    // What we write must read back: an accepted restore always moves the change counter, a
    // refused one changes nothing.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto counterBefore = comparison.getStateChangeCounter();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (comparison.getStateChangeCounter() == counterBefore)
        return false;

    for (auto* parameter : processor.getParameters())
        if (const auto value = parameter->getValue(); ! (value >= 0.0f && value <= 1.0f))
            return false;

    return true;
}

// Loads arbitrary bytes as a preset file's contents, through the same parse the file loader
// runs after its read, without touching the disk; an accepted preset leaves every parameter in range.
inline bool loadArbitraryPreset (ParameterStateHolder& holder, const juce::uint8* data, size_t size)
{
    loadPresetData (holder.state, data, size);

    for (auto* parameter : holder.getParameters())
        if (const auto value = parameter->getValue(); ! (value >= 0.0f && value <= 1.0f))
            return false;

    return true;
}
} // namespace trovanello::fuzz
