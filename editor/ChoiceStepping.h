#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the stepping buttons of the advanced panel, the bypass key and a preset load write, and the
// texts those buttons then show.

namespace ChoiceStepping
{
    // A second oversampling click inside this time is ignored: it would switch latency twice.
    constexpr juce::uint32 oversamplingHoldOffMs = 500;
}

// The choice after the current one, wrapping; 0 without choices.
int nextChoiceIndex (int currentIndex, int numChoices) noexcept;

// The normalised value of a choice index: index / (n - 1), 0 for fewer than two choices.
float choiceIndexToNormalised (int index, int numChoices) noexcept;

// A stepping button shows its choice's name in upper case.
juce::String choiceButtonText (const juce::String& choiceName);

// SAFE cycles OFF, SAFE, AGGRO (any index above 1 reads AGGRO).
juce::String safeLimiterModeText (int modeIndex);

// The SAFE index a raw "SafeLimiterMode" value stands for (truncated).
int safeLimiterModeIndexFromRaw (float rawValue) noexcept;

// DUAL MONO and M/S: 1 when the value rounded is 0 or less, else 0.
int nextTwoStateValue (float plainValue) noexcept;

// Texts of the two-state buttons for the state they are now in.
juce::String dualMonoButtonText (bool dualMonoOn);
juce::String midSideButtonText (bool postClip);

// The M/S text after a load: POST when the raw "MSPostClip" value is above 0.5.
bool isMidSidePostClip (float rawValue) noexcept;

// The B key flips "Bypass" in one step: on when it is below half, else off.
float toggledBypassValue (float normalisedValue) noexcept;

// A preset never changes the plug-in's own bypass: the normalised value to set back after a load,
// or none when it already matches what it was before.
std::optional<float> bypassValueToRestore (bool wasOnBeforeLoad, float normalisedAfterLoad) noexcept;
