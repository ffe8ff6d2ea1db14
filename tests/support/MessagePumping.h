#pragma once

// Runs the message loop in tests: for a fixed time only where nothing is awaited, else until a
// condition holds. Test machines are busy (CI may have two cores shared with other jobs), so the
// deadline is generous: it is reached only when the awaited thing never happens.

#include <juce_events/juce_events.h>

namespace trovanello::test
{
inline constexpr int generousDeadlineMs = 20000;

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps the message loop until the condition holds or the time is up; returns the condition's
// final value.
template <typename Condition>
bool pumpMessagesUntil (Condition&& condition, int timeoutMilliseconds = generousDeadlineMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (5);
    return condition();
}
} // namespace trovanello::test
