#pragma once

// One step of a section in transposed direct form II, over any lane type: double for one section,
// vector_support::Double2 for two side by side (BiquadPair).
template <class D>
inline D biquadStep (D x, D b0, D b1, D b2, D a1, D a2, D& s1, D& s2) noexcept
{
    const D y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

// Second-order section in transposed direct form II, double precision, with a design cache so
// that unchanged designs cost nothing. Cookbook high-pass, low-pass and peaking designs.
struct Biquad
{
    enum class Kind { none, highPass, lowPass, peaking };

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    Kind designKind = Kind::none;
    double designRate = 0.0, designFrequency = 0.0, designQ = 0.0, designGainDb = 0.0;

    double process (double x) noexcept { return biquadStep (x, b0, b1, b2, a1, a2, s1, s2); }

    void clear() noexcept { s1 = s2 = 0.0; }
    void invalidateDesign() noexcept { designKind = Kind::none; }

    // The frequency is held between 5 Hz and 0.45 times the rate, Q above 0.05.
    void designHighPass (double rate, double frequency, double q) noexcept;
    void designLowPass (double rate, double frequency, double q) noexcept;
    void designPeaking (double rate, double frequency, double q, double gainDb) noexcept;

private:
    // Clamps the inputs and returns false when the cached design already matches.
    bool beginDesign (Kind kind, double& rate, double& frequency, double& q, double gainDb) noexcept;
};
