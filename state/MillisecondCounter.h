#pragma once

#include <juce_core/juce_core.h>

// True when value a of the framework's 32-bit millisecond counter lies before b, across the wrap
// (every 49.7 days): their difference read as a signed number is negative. The edit hold and the
// window's deadlines compare the counter this way; a leaf, so that the window need not include the
// comparison state or the processor for it.
constexpr bool isBeforeWrapping (juce::uint32 a, juce::uint32 b) noexcept
{
    return static_cast<juce::int32> (a - b) < 0;
}
