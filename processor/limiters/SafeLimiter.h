#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Instant-attack peak limiter that keeps the final output just below 0 dBFS, followed by a
// clip a hair higher. "Safe" releases over 150 ms, "Aggro" over 10 ms; mode changes
// crossfade over 30 ms.
class SafeLimiter
{
public:
    static constexpr float kThreshold = 0.9988487f;   // -0.01 dBFS
    static constexpr float kClip = 0.9996546f;        // -0.003 dBFS

    void prepare (double sampleRate, int mode);
    // Mode and rate as read for the current chunk; retargets the smoothers when either changed.
    void setMode (int mode, double sampleRate) noexcept;
    void resetGains() noexcept;

    // right is null for mono.
    void process (float* left, float* right, int numSamples) noexcept;

    int getMode() const noexcept { return safeLimiterMode; }

private:
    static constexpr int kRun = 64;

    static float releaseCoefficientFor (int mode, double sampleRate) noexcept;

    int safeLimiterMode = 1;
    double safeLimiterRate = 44100.0;
    juce::SmoothedValue<float> safeLimiterEnableSmoother;
    juce::SmoothedValue<float> safeLimiterReleaseSmoother;
    std::array<float, 2> safeLimiterGains { 1.0f, 1.0f };
    float safeLimiterLinkedGain = 1.0f;
};
