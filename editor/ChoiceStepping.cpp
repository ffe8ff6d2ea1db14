/*
 * Pure helpers that turn a current parameter value into the value a click, key or preset load
 * writes next; none of them touches a parameter itself.
 */
#include "editor/ChoiceStepping.h"

#include <cmath>

int nextChoiceIndex (int currentIndex, int numChoices) noexcept
{
    if (numChoices <= 0)
        return 0;

    // The second modulo keeps a negative index in range: index 2 of 3 gives 0, and -5 of 3 gives
    // (-4 % 3 + 3) % 3 = 2.
    return ((currentIndex + 1) % numChoices + numChoices) % numChoices;
}

float choiceIndexToNormalised (int index, int numChoices) noexcept
{
    if (numChoices <= 1)
        return 0.0f;

    // Index 1 of 3 gives 0.5, and an index out of range is clamped first.
    return (float) juce::jlimit (0, numChoices - 1, index) / (float) (numChoices - 1);
}

int safeLimiterModeIndexFromRaw (float rawValue) noexcept
{
    // Limited first: truncating a float beyond int's range is undefined.
    return std::isfinite (rawValue) ? (int) juce::jlimit (-1000.0f, 1000.0f, rawValue) : 0;
}

int nextTwoStateValue (float plainValue) noexcept
{
    // 0.4 rounds to 0 and gives 1; 0.6 gives 0; NaN counts as 0.
    const auto value = std::isfinite (plainValue) ? juce::roundToInt (plainValue) : 0;
    return value <= 0 ? 1 : 0;
}

bool isMidSidePostClip (float rawValue) noexcept
{
    return rawValue > 0.5f;
}

float toggledBypassValue (float normalisedValue) noexcept
{
    return normalisedValue < 0.5f ? 1.0f : 0.0f;
}

std::optional<float> bypassValueToRestore (bool wasOnBeforeLoad, float normalisedAfterLoad) noexcept
{
    const auto target = wasOnBeforeLoad ? 1.0f : 0.0f;

    if (normalisedAfterLoad == target)
        return std::nullopt;

    return target;
}
