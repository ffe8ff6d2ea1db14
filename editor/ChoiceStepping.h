#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the stepping buttons of the advanced panel, the bypass key and a preset load write. The
// texts those buttons then show are the window's own words (ValueTexts).

namespace ChoiceStepping
{
    // A second oversampling click inside this time is ignored: it would switch latency twice.
    constexpr juce::uint32 oversamplingHoldOffMs = 500;
}

// The choice after the current one, wrapping; 0 without choices.
int nextChoiceIndex (int currentIndex, int numChoices) noexcept;

// The normalised value of a choice index: index / (n - 1), 0 for fewer than two choices.
float choiceIndexToNormalised (int index, int numChoices) noexcept;

// The SAFE index a raw "SafeLimiterMode" value stands for (truncated).
int safeLimiterModeIndexFromRaw (float rawValue) noexcept;

// DUAL MONO and M/S: 1 when the value rounded is 0 or less, else 0.
int nextTwoStateValue (float plainValue) noexcept;

// A raw "MSPostClip" value above 0.5 places mid/side after the clipper.
bool isMidSidePostClip (float rawValue) noexcept;

// The B key flips "Bypass" in one step: on when it is below half, else off.
float toggledBypassValue (float normalisedValue) noexcept;

// A preset never changes the plug-in's own bypass: the normalised value to set back after a load,
// or none when it already matches what it was before.
std::optional<float> bypassValueToRestore (bool wasOnBeforeLoad, float normalisedAfterLoad) noexcept;
