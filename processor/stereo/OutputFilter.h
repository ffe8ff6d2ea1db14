#pragma once

#include <cmath>

// One channel of a topology-preserving state variable filter (high-pass or low-pass output),
// computed in the framework's StateVariableTPTFilter arithmetic step for step, so its output is the
// same to the bit; what differs is that the step is inline, and so costs no call per sample.
class OutputFilter
{
public:
    enum class Type { highPass, lowPass };

    void prepare (Type newType, double newSampleRate, float newResonance, float cutoff) noexcept
    {
        type = newType;
        sampleRate = newSampleRate;
        resonance = newResonance;
        cutoffFrequency = cutoff;
        reset();
        update();
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // Recomputes the coefficients only; the state carries on.
    void setCutoffFrequency (float cutoff) noexcept
    {
        cutoffFrequency = cutoff;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }

    // The coefficients and the state, for a caller that runs several filters side by side in one
    // vector register with processSample's arithmetic.
    struct Coefficients { float g, h, R2; };
    Coefficients getCoefficients() const noexcept { return { g, h, R2 }; }
    void getState (float& state1, float& state2) const noexcept { state1 = s1; state2 = s2; }
    void setState (float state1, float state2) noexcept { s1 = state1; s2 = state2; }

    float processSample (float x) noexcept
    {
        float highPassOut, lowPassOut;
        step (x, g, h, g + R2, s1, s2, highPassOut, lowPassOut);
        return type == Type::highPass ? highPassOut : lowPassOut;
    }

    // One step over any lane type: float for one filter, vector_support::Float4 for several side by
    // side. gPlusR2 is g + R2, rounded once.
    template <class V>
    static void step (V x, V g, V h, V gPlusR2, V& s1, V& s2, V& highPassOut, V& lowPassOut) noexcept
    {
        highPassOut = h * (x - s1 * gPlusR2 - s2);

        const V yBP = highPassOut * g + s1;
        s1 = highPassOut * g + yBP;

        lowPassOut = yBP * g + s2;
        s2 = yBP * g + lowPassOut;
    }

private:
    void update() noexcept
    {
        // The same mixed float and double steps as the framework's design.
        g = static_cast<float> (std::tan (3.141592653589793238 * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    Type type = Type::lowPass;
    double sampleRate = 44100.0;
    float resonance = 0.707f, cutoffFrequency = 1000.0f;
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
