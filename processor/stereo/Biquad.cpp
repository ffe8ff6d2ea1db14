/*
 * Designs the cookbook coefficients, normalised so that a0 is 1, and skips the trigonometry when a
 * request matches the last design. Each design method passes its arguments through beginDesign,
 * which clamps them in place and compares them with the cached ones; only on a mismatch are the
 * five coefficients rewritten. The states s1 and s2 are never touched here, so a redesign in the
 * middle of a stream carries the filter on.
 */
#include "processor/stereo/Biquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

bool Biquad::beginDesign (Kind kind, double& rate, double& frequency, double& q, double gainDb) noexcept
{
    rate = std::max (rate, 1.0);
    // The upper bound is max (5, 0.45 rate) so that std::clamp keeps low at or below high at tiny
    // rates: at a rate of 1 both bounds are 5.
    frequency = std::clamp (frequency, 5.0, std::max (5.0, 0.45 * rate));
    q = std::max (q, 0.05);

    // The clamped values are compared, so two requests that are both above the ceiling count as
    // equal; after invalidateDesign the kind is none, which never matches, so the next design
    // always runs.
    if (designKind == kind && std::abs (designRate - rate) <= 0.01 && std::abs (designFrequency - frequency) <= 0.1
        && std::abs (designQ - q) <= 0.001 && std::abs (designGainDb - gainDb) <= 0.001)
        return false;

    designKind = kind;
    designRate = rate;
    designFrequency = frequency;
    designQ = q;
    designGainDb = gainDb;
    return true;
}

void Biquad::designHighPass (double rate, double frequency, double q) noexcept
{
    if (! beginDesign (Kind::highPass, rate, frequency, q, 0.0))
        return;
    const double w0 = 2.0 * kPi * frequency / rate;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double norm = 1.0 + alpha;
    b0 = b2 = (1.0 + cosW) / 2.0 / norm;
    b1 = -(1.0 + cosW) / norm;
    a1 = -2.0 * cosW / norm;
    a2 = (1.0 - alpha) / norm;
}

void Biquad::designLowPass (double rate, double frequency, double q) noexcept
{
    if (! beginDesign (Kind::lowPass, rate, frequency, q, 0.0))
        return;
    const double w0 = 2.0 * kPi * frequency / rate;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double norm = 1.0 + alpha;
    b0 = b2 = (1.0 - cosW) / 2.0 / norm;
    b1 = (1.0 - cosW) / norm;
    a1 = -2.0 * cosW / norm;
    a2 = (1.0 - alpha) / norm;
}

void Biquad::designPeaking (double rate, double frequency, double q, double gainDb) noexcept
{
    if (! beginDesign (Kind::peaking, rate, frequency, q, gainDb))
        return;
    const double w0 = 2.0 * kPi * frequency / rate;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double d = std::max (1.0 + alpha / A, 1.0e-9);
    b0 = (1.0 + alpha * A) / d;
    b1 = a1 = -2.0 * cosW / d;
    b2 = (1.0 - alpha * A) / d;
    a2 = (1.0 - alpha / A) / d;
}
