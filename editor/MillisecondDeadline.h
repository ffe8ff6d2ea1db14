#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Deadlines on the framework's 32-bit millisecond counter, which wraps every 49.7 days. A
// deadline of 0 means none. A plain "now < deadline" would block for weeks after a wrap, and a
// deadline left standing for more than 24.8 days would read as pending again, so callers clear
// a passed deadline on their regular tick.

// now + duration, never 0 (0 would read as no deadline at all).
juce::uint32 deadlineAfter (juce::uint32 now, juce::uint32 durationMs) noexcept;

// True while a deadline is set and now lies before it.
bool isDeadlinePending (juce::uint32 now, juce::uint32 deadline) noexcept;

// Sets a passed deadline back to 0; true when it did.
bool clearPassedDeadline (juce::uint32 now, juce::uint32& deadline) noexcept;

// The check a handler makes: clears a passed deadline, then tells whether it is still pending.
bool checkDeadlinePending (juce::uint32 now, juce::uint32& deadline) noexcept;

// The millisecond counter the window's deadlines read (the oversampling hold-off, the preset
// menu's reopen guard); tests replace it to cross the 32-bit wrap.
struct WindowClock
{
    std::function<juce::uint32()> millisecondClock;

    juce::uint32 now() const;
};
