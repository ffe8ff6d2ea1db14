/*
 * Free functions keep deadlines on the wrapping 32-bit millisecond counter, with 0 kept for "no
 * deadline". WindowClock reads the current time from an injected function when one is set,
 * otherwise from the framework's counter.
 */
#include "editor/MillisecondDeadline.h"

#include "state/MillisecondCounter.h"

juce::uint32 deadlineAfter (juce::uint32 now, juce::uint32 durationMs) noexcept
{
    const auto deadline = now + durationMs;
    // If the sum wraps to exactly 0, for example 0xFFFFFFF0 + 16, the deadline becomes 1, one
    // millisecond late.
    return deadline != 0 ? deadline : 1u;
}

bool isDeadlinePending (juce::uint32 now, juce::uint32 deadline) noexcept
{
    return deadline != 0 && isBeforeWrapping (now, deadline);
}

bool clearPassedDeadline (juce::uint32 now, juce::uint32& deadline) noexcept
{
    // A deadline that is already clear, or still pending, is left as it is.
    if (deadline == 0 || isDeadlinePending (now, deadline))
        return false;

    deadline = 0;
    return true;
}

bool checkDeadlinePending (juce::uint32 now, juce::uint32& deadline) noexcept
{
    clearPassedDeadline (now, deadline);
    return isDeadlinePending (now, deadline);
}

juce::uint32 WindowClock::now() const
{
    // An empty std::function falls back to the framework's counter.
    return millisecondClock != nullptr ? millisecondClock() : juce::Time::getMillisecondCounter();
}
