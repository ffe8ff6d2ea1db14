/*
 * Drives two LED bar meters from the engine's meter feed. On each 16 ms timer tick a subclass
 * takes one snapshot of the feed and turns each channel's reading into a displayed dB value, using
 * its own ballistics and stale-data rule. The shared base then converts that value into a target
 * brightness per segment, eases the stored brightness towards it and repaints only when some
 * segment visibly moved. Segment positions are computed from the component size and cached;
 * resizing also resets the displayed values and brightness.
 */
#include "ui/LedMeters.h"

namespace
{
    // The engine's meter values, written by the audio thread without locks.
    struct MeterReading
    {
        float gainReductionDb[2];
        float outputPeakDb[2];
        juce::uint32 blockCounter;
        int transportState;
        int outputChannels;
    };

    // Every field is read once per tick, so both columns and the staleness check work from the
    // same snapshot. Channel 1 is always read; callers decide from outputChannels whether to use
    // it.
    MeterReading readMeters (const MeterFeed& feed)
    {
        MeterReading r {};
        r.gainReductionDb[0] = feed.getGainReductionDb (0);
        r.gainReductionDb[1] = feed.getGainReductionDb (1);
        r.outputPeakDb[0] = feed.getOutputPeakDb (0);
        r.outputPeakDb[1] = feed.getOutputPeakDb (1);
        r.blockCounter = (juce::uint32) feed.getBlockCounter();
        r.transportState = (int) feed.getTransportState();
        r.outputChannels = (int) feed.getOutputChannels();
        return r;
    }

    // Used by resetMeter so staleness counting restarts from the block the engine is on now.
    juce::uint32 currentBlockCounter (const MeterFeed& feed)
    {
        return (juce::uint32) feed.getBlockCounter();
    }

    // Cubic ease on 0..1 that flattens both ends of a partial segment's fade: 0.5 maps to 0.5, and
    // 0.25 maps to 0.15625.
    float smoothstep (float u) noexcept { return u * u * (3.0f - 2.0f * u); }

    // One threshold per segment, segment 0 first, ordered from the segment that lights first to
    // the one that lights last; targetBrightness blends each segment against the one before it.
    constexpr std::array<float, 15> grThresholds { -0.5f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -8.0f,
                                                   -10.0f, -12.0f, -14.0f, -16.0f, -18.0f, -20.0f, -24.0f };
    constexpr std::array<float, 15> peakThresholds { -65.0f, -50.0f, -45.0f, -40.0f, -35.0f, -30.0f, -26.0f, -22.0f,
                                                     -18.0f, -15.0f, -12.0f, -10.0f, -7.0f, -3.0f, -0.5f };

    const juce::Colour unlitBody = juce::Colour (0xff231f20).withAlpha ((juce::uint8) 0xe6);

    // Brightness to alpha byte, clamped at both ends; for example 0.25 gives roundToInt(63.75) =
    // 64.
    juce::uint8 alphaByte (float a) noexcept
    {
        if (a <= 0.0f) return 0;
        if (a >= 1.0f) return 255;
        return (juce::uint8) juce::roundToInt (a * 255.0f);
    }
}

//==============================================================================
LedSegmentMeter::LedSegmentMeter (const MeterFeed& meterFeed, const std::array<float, numSegments>& thresholds,
                                  float resting, float release, bool downwards)
    : feed (meterFeed), segmentThresholds (thresholds), releaseStep (release),
      restingDb (resting), growsDownwards (downwards)
{
    resetMeter();
    startTimer (16);
}

LedSegmentMeter::~LedSegmentMeter()
{
    stopTimer();
}

void LedSegmentMeter::resetMeter()
{
    // Displayed values jump to the resting level given by the subclass, and every segment goes
    // dark at once, without easing.
    displayedDb.fill (restingDb);

    for (auto& column : brightness)
        column.fill (0.0f);

    lastMeterBlock = currentBlockCounter (feed);
    staleTicks = 0;
}

juce::Colour LedSegmentMeter::getSegmentColour (int segment) const noexcept
{
    // Only an upward meter has coloured top segments: segment 14 gets one colour and segments 11
    // to 13 another. Everything else, including every segment of a downward meter, uses the base
    // colour.
    if (! growsDownwards)
    {
        if (segment == 14) return juce::Colour (0xff8e232f);
        if (segment >= 11) return juce::Colour (0xffe5ac15);
    }

    return juce::Colour (0xffe8e4d6);
}

void LedSegmentMeter::updateLayout()
{
    // Fifteen 17 px LEDs with 1.5 px gaps need 15*17 + 14*1.5 = 276 px. A 278 px tall component
    // (one pixel margin each side) therefore draws at scale 1; shorter ones shrink, while taller
    // ones stay at scale 1 with the stack centred.
    const float h = juce::jmax (0.0f, (float) getHeight() - 2.0f);
    const float scale = juce::jmin (h / 276.0f, 1.0f);
    const float led = 17.0f * scale;
    const float gap = 1.5f * scale;
    const float pitch = led + gap;

    const float w = juce::jmax (0.0f, (float) getWidth() - 2.0f);
    const float x0 = (w - (2.0f * led + gap)) * 0.5f + 1.0f;
    const float x1 = x0 + led + gap;
    const float y0 = (h - (14.0f * gap + 15.0f * led)) * 0.5f + 1.0f;

    for (int k = 0; k < numSegments; ++k)
    {
        // Segment 0 sits in the top row of a downward meter and in the bottom row otherwise, so
        // the bar grows away from its resting end.
        const int row = growsDownwards ? k : 14 - k;
        const float y = y0 + (float) row * pitch;
        segmentBounds[0][(size_t) k] = { x0, y, led, led };
        segmentBounds[1][(size_t) k] = { x1, y, led, led };
    }

    layoutValid = true;
}

void LedSegmentMeter::resized()
{
    updateLayout();
    resetMeter();
    repaint();
}

float LedSegmentMeter::targetBrightness (int k, float x) const noexcept
{
    const auto& t = segmentThresholds;
    const float tk = t[(size_t) k];

    // Fully lit once the value has passed this segment's threshold in the meter's direction.
    if (growsDownwards ? x <= tk : x >= tk)
        return 1.0f;

    // Between the previous threshold and this one the segment is partly lit. For gain reduction
    // with k = 2 (threshold -2, previous -1) and x = -1.5: u = 0.5, smoothstep gives 0.5, and the
    // target is 0.1 + 0.42 / 0.92 * 0.82 ≈ 0.47. Segment 0 is either full or dark.
    if (k > 0)
    {
        const float previous = t[(size_t) k - 1];
        const float lo = juce::jmin (previous, tk), hi = juce::jmax (previous, tk);

        if (x > lo && x < hi)
        {
            const float u = juce::jlimit (0.0f, 1.0f, std::abs (x - previous) / juce::jmax (std::abs (tk - previous), 0.001f));
            const float v = smoothstep (u);

            // Values just past the previous threshold stay dark instead of glowing faintly below
            // partialMin.
            if (v < partialGate)
                return 0.0f;

            const float target = juce::jmin (partialMax, partialMin + (v - partialGate) / (1.0f - partialGate) * (partialMax - partialMin));
            return juce::jmax (0.0f, target);
        }
    }

    return 0.0f;
}

bool LedSegmentMeter::updateColumn (int column)
{
    bool changed = false;

    for (int k = 0; k < numSegments; ++k)
    {
        const float b = targetBrightness (k, displayedDb[(size_t) column]);
        float& stored = brightness[(size_t) column][(size_t) k];
        const float c = stored;
        // Exponential easing moves rises 45% and falls 15% of the remaining distance per tick.
        // From 0 towards 1 the value goes 0.45, then about 0.70. Within snapEpsilon it jumps to
        // the target so the easing ends.
        const float rate = b > c ? riseSmoothing : fallSmoothing;
        float n = c + (b - c) * rate;

        if (std::abs (n - b) < snapEpsilon)
            n = b;

        stored = juce::jlimit (0.0f, 1.0f, n);

        if (std::abs (stored - c) > repaintEpsilon)
            changed = true;
    }

    return changed;
}

void LedSegmentMeter::paint (juce::Graphics& g)
{
    if (! layoutValid)
        updateLayout();

    for (int k = 0; k < numSegments; ++k)
    {
        for (int column = 0; column < numColumns; ++column)
        {
            const auto s = segmentBounds[(size_t) column][(size_t) k];
            // Each LED is inset 0.08 px per side and always drawn in the unlit body colour first.
            // Its segment colour is then laid over at the brightness alpha, so a partly lit LED
            // blends over the unlit one.
            const juce::Rectangle<float> r (s.getX() + 0.08f, s.getY() + 0.08f,
                                            juce::jmax (0.0f, s.getWidth() - 0.16f),
                                            juce::jmax (0.0f, s.getHeight() - 0.16f));
            g.setColour (unlitBody);
            g.fillEllipse (r);

            const float a = juce::jlimit (0.0f, 1.0f, brightness[(size_t) column][(size_t) k]);

            if (a > 0.001f)
            {
                g.setColour (getSegmentColour (k).withAlpha (alphaByte (a)));
                g.fillEllipse (r);
            }
        }
    }
}

//==============================================================================
GRLedBar::GRLedBar (const MeterFeed& meterFeed)
    : LedSegmentMeter (meterFeed, grThresholds, 0.0f, 0.4f, true)
{
}

void GRLedBar::setReleaseStep (float dBPerTick)
{
    // Clamped to 0.01..3 dB per tick, which at the 16 ms poll is roughly 0.6 to 190 dB per second.
    releaseStep = dBPerTick < 0.01f ? 0.01f : juce::jmin (dBPerTick, 3.0f);
}

void GRLedBar::timerCallback()
{
    const auto m = readMeters (feed);

    if (m.blockCounter == lastMeterBlock)
    {
        ++staleTicks;
    }
    else
    {
        lastMeterBlock = m.blockCounter;
        staleTicks = 0;
    }

    float inputs[2] { 0.0f, 0.0f };
    // Transport states other than 0 and 2 count as stopped. When stopped, or after more than five
    // ticks (about 80 ms) without a new block, the input stays 0 dB so the bar releases to rest.
    const bool transportStopped = m.transportState != 0 && m.transportState != 2;

    if (! transportStopped && staleTicks <= 5)
    {
        inputs[0] = m.gainReductionDb[0];
        inputs[1] = m.outputChannels > 1 ? m.gainReductionDb[1] : m.gainReductionDb[0];
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        // NaN would stick: treat it as no reduction.
        float x = std::isfinite (inputs[ch]) ? juce::jlimit (-60.0f, 0.0f, inputs[ch]) : 0.0f;

        // Less reduction than shown is approached by at most releaseStep per tick: shown -10,
        // input 0 and step 0.4 give -9.6. More reduction shows at once, and values above -0.01
        // snap to exactly 0.
        if (x > displayedDb[(size_t) ch])
            x = juce::jmin (x, displayedDb[(size_t) ch] + releaseStep);

        displayedDb[(size_t) ch] = x > -0.01f ? 0.0f : x;
    }

    const bool left = updateColumn (0);
    const bool right = updateColumn (1);

    if (left || right)
        repaint();
}

//==============================================================================
PeakLedBar::PeakLedBar (const MeterFeed& meterFeed)
    : LedSegmentMeter (meterFeed, peakThresholds, -100.0f, 1.3125f, false)
{
}

void PeakLedBar::timerCallback()
{
    const auto m = readMeters (feed);
    // Read before the staleness check, so a stale tick can overwrite both channels with silence.
    float inputs[2] { m.outputPeakDb[0], m.outputChannels > 1 ? m.outputPeakDb[1] : m.outputPeakDb[0] };

    if (m.blockCounter == lastMeterBlock)
    {
        if (++staleTicks > 5)
            inputs[0] = inputs[1] = -100.0f;
    }
    else
    {
        lastMeterBlock = m.blockCounter;
        staleTicks = 0;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        float x = std::isfinite (inputs[ch]) ? juce::jlimit (-100.0f, 6.0f, inputs[ch]) : -100.0f;

        // Peaks rise at once and fall by at most 1.3125 dB per tick, about 82 dB per second at 16
        // ms. Values at or below -99 dB snap to the -100 dB floor, which non-finite input also
        // gets.
        if (x < displayedDb[(size_t) ch])
            x = juce::jmax (x, displayedDb[(size_t) ch] - releaseStep);

        displayedDb[(size_t) ch] = x <= -99.0f ? -100.0f : x;
    }

    const bool left = updateColumn (0);
    const bool right = updateColumn (1);

    if (left || right)
        repaint();
}
