#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/MeterFeed.h"

#include <array>

// Two columns (left, right) of 15 round LED segments that poll the engine's meter feed
// every 16 ms, apply their own ballistics and light each segment fully, partly (a soft edge
// between two thresholds) or not at all, with smoothed brightness.
class LedSegmentMeter : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int numSegments = 15;
    static constexpr int numColumns = 2;

    ~LedSegmentMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One 16 ms poll (the timer calls it; tests step it directly).
    void timerCallback() override = 0;

    float getDisplayedDb (int channel) const noexcept { return displayedDb[(size_t) channel]; }
    float getBrightness (int column, int segment) const noexcept { return brightness[(size_t) column][(size_t) segment]; }
    juce::Rectangle<float> getSegmentBounds (int column, int segment) const noexcept { return segmentBounds[(size_t) column][(size_t) segment]; }
    float getThreshold (int segment) const noexcept { return segmentThresholds[(size_t) segment]; }
    float getReleaseStep() const noexcept { return releaseStep; }
    int getStaleTicks() const noexcept { return staleTicks; }
    juce::Colour getSegmentColour (int segment) const noexcept;

    // Target brightness of segment k for the displayed value x.
    float targetBrightness (int segment, float displayed) const noexcept;

    void resetMeter();

protected:
    LedSegmentMeter (const MeterFeed& feed, const std::array<float, numSegments>& thresholds,
                     float restingDb, float releaseStep, bool growsDownwards);

    // Updates one column from displayedDb; true when it needs a repaint.
    bool updateColumn (int column);
    void updateLayout();

    const MeterFeed& feed;
    std::array<float, numSegments> segmentThresholds;
    std::array<float, numColumns> displayedDb {};
    std::array<std::array<juce::Rectangle<float>, numSegments>, numColumns> segmentBounds {};
    bool layoutValid = false;
    std::array<std::array<float, numSegments>, numColumns> brightness {};
    juce::uint32 lastMeterBlock = 0;
    int staleTicks = 0;
    float releaseStep;
    float riseSmoothing = 0.45f;
    float fallSmoothing = 0.15f;
    float partialGate = 0.08f;
    float partialMin = 0.1f;
    float partialMax = 0.92f;
    float snapEpsilon = 0.002f;
    float repaintEpsilon = 0.003f;

private:
    const float restingDb;
    const bool growsDownwards;   // gain reduction hangs from the top, peaks stand on the bottom

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedSegmentMeter)
};

// Gain reduction of the clipping and limiting chain, 0 to -60 dB, growing downwards.
class GRLedBar : public LedSegmentMeter
{
public:
    explicit GRLedBar (const MeterFeed& feed);

    void setReleaseStep (float dBPerTick);
    void timerCallback() override;
};

// Output peak level, -100 to +6 dB, growing upwards.
class PeakLedBar : public LedSegmentMeter
{
public:
    explicit PeakLedBar (const MeterFeed& feed);

    void timerCallback() override;
};
