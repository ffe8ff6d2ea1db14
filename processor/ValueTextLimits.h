#pragma once

// The longest numbers the plug-in reads in a parameter's value text: more digits than any value
// it shows needs, and an exponent short enough for the framework's number reader, which adds its
// digits up in an int without a bound. A longer number names no value. The render tool hands its
// users' texts to the plug-in and refuses the same, so it includes this header; keep it free of
// any other include.
inline constexpr int kValueTextMaxDigits = 64;
inline constexpr int kValueTextMaxExponentDigits = 4;
