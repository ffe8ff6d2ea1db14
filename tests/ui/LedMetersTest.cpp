/*
 * Drives the LED gain-reduction and peak meters through a shared MeterFeed, the way the audio
 * thread would publish it, and checks what they display. MeterWriter fills the feed and then bumps
 * its block counter, and each timerCallback tick reads the feed and moves the displayed dB values
 * and segment brightness. The tests pin the per-segment brightness targets and the attack and
 * release rates. They also cover stale-block holding, the transport rule, clamping and NaN, the
 * mono columns, the setter limits, and the layout and colour of each bar.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "processor/MeterFeed.h"
#include "ui/LedMeters.h"

namespace
{
    // Writes meter values the way the audio thread publishes them after a block.
    struct MeterWriter
    {
        MeterFeed& feed;

        // The default transport 2 is neither the stopped value 1 nor the "no information" value 0
        // that the tests pass explicitly.
        void block (float grLeft, float grRight, float peakLeft, float peakRight, std::int32_t transport = 2)
        {
            feed.gainReductionDb[0] = grLeft;
            feed.gainReductionDb[1] = grRight;
            feed.outputPeakDb[0] = peakLeft;
            feed.outputPeakDb[1] = peakRight;
            feed.transportState = transport;
            // The counter goes up only after all the values are written; a meter sees a new block
            // only when the counter changes, and with no change it counts a stale tick instead.
            feed.blockCounter.fetch_add (1);
        }
    };

    // Creates a meter reading the given feed; the default height of 272 is under the 278 pixels at
    // which LEDs reach full size, so layout runs scaled.
    template <typename Meter>
    std::unique_ptr<Meter> makeMeter (const MeterFeed& feed, int w = 48, int h = 272)
    {
        auto meter = std::make_unique<Meter> (feed);
        meter->setSize (w, h);
        return meter;
    }
}

TEST (LedMeters, SegmentBrightnessTargets)
{
    MeterFeed meters;
    auto gr = makeMeter<GRLedBar> (meters);
    auto peak = makeMeter<PeakLedBar> (meters);

    // Soft-edge cases use 0.1 + (u - 0.08) / 0.92 * 0.82: u = 0.5 gives about 0.474, u = 1 gives
    // the 0.92 cap, and u below 0.08 gives 0.
    struct Case { bool grMeter; float x; int segment; float expected; };
    const Case cases[] = {
        { true, -1.5f, 0, 1.0f }, { true, -1.5f, 1, 1.0f },
        { true, -1.5f, 2, 0.1f + (0.5f - 0.08f) / 0.92f * 0.82f },   // u 0.5, about 0.474
        { true, -1.05f, 2, 0.0f },                                  // s (u) below the gate
        { true, -1.5f, 3, 0.0f },
        { true, 0.0f, 0, 0.0f }, { true, -0.5f, 0, 1.0f }, { true, -30.0f, 14, 1.0f },
        { true, -0.25f, 0, 0.0f },                                  // segment 0 has no lower neighbour
        { false, -0.5f, 14, 1.0f }, { false, -70.0f, 0, 0.0f }, { false, -65.0f, 0, 1.0f },
        { false, -1.75f, 14, 0.1f + (0.5f - 0.08f) / 0.92f * 0.82f },
        { false, 6.0f, 14, 1.0f }, { false, -100.0f, 5, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The conditional operator needs one type for both branches, so the gain-reduction bar
        // goes through the LedSegmentMeter base that both bars share.
        const LedSegmentMeter& m = c.grMeter ? static_cast<LedSegmentMeter&> (*gr) : *peak;
        EXPECT_NEAR (m.targetBrightness (c.segment, c.x), c.expected, 1.0e-4f)
            << (c.grMeter ? "GR " : "peak ") << c.x << " segment " << c.segment;
    }

    // Near the top of the soft edge the target approaches its cap.
    EXPECT_NEAR (gr->targetBrightness (2, -1.999f), 0.92f, 1.0e-4f);
    // At x = -1.999, u is about 0.999 and the formula gives about 0.919, so the soft edge must
    // never pass the 0.92 cap.
    EXPECT_LE (gr->targetBrightness (2, -1.999f), 0.92f);
}

TEST (LedMeters, GainReductionBallisticsAndTransport)
{
    MeterFeed meters;
    MeterWriter feed { meters };
    auto gr = makeMeter<GRLedBar> (meters);

    feed.block (-12.0f, -6.0f, -20.0f, -20.0f);
    gr->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), -12.0f);   // attack is instant
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (1), -6.0f);

    // -2 dB is shallower than the -12 shown, so this is a release: -12 + 0.4 = -11.6.
    feed.block (-2.0f, -2.0f, -20.0f, -20.0f);
    gr->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), -11.6f);   // release 0.4 dB per tick
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (1), -5.6f);

    // Host transport stopped: falls back to 0 at the release rate.
    feed.block (-12.0f, -12.0f, -20.0f, -20.0f, 1);
    gr->timerCallback();
    EXPECT_NEAR (gr->getDisplayedDb (0), -11.2f, 1.0e-4f);

    // From -11.2 the release needs 28 ticks of 0.4 dB to reach 0. The remaining ticks check that
    // it stops there and does not go above 0.
    for (int i = 0; i < 40; ++i)
    {
        feed.block (-12.0f, -12.0f, -20.0f, -20.0f, 1);
        gr->timerCallback();
    }
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), 0.0f);

    // No transport information (0) counts like playing.
    feed.block (-3.0f, -3.0f, -20.0f, -20.0f, 0);
    gr->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), -3.0f);

    // Tiny reduction shows as none; values outside the range are clamped.
    feed.block (-0.005f, -90.0f, -20.0f, -20.0f);
    gr->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), -2.6f);
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (1), -60.0f);
    // Over ten ticks the left channel releases from -2.6 and stops at 0, and the right value of +5
    // is clamped to 0.
    for (int i = 0; i < 10; ++i)
    {
        feed.block (-0.005f, 5.0f, -20.0f, -20.0f);
        gr->timerCallback();
    }
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), 0.0f);

    // NaN from the audio side never sticks.
    feed.block (std::nanf (""), -1.0f, -20.0f, -20.0f);
    gr->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), 0.0f);
}

TEST (LedMeters, StaleBlocksReleaseBothMeters)
{
    MeterFeed meters;
    MeterWriter feed { meters };
    auto gr = makeMeter<GRLedBar> (meters);
    auto peak = makeMeter<PeakLedBar> (meters);

    // One fresh block sets both meters, then their stale-tick counts start from this block.
    feed.block (-10.0f, -10.0f, -3.0f, -3.0f);
    gr->timerCallback();
    peak->timerCallback();
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), -3.0f);

    // Five ticks without a block still hold the values.
    for (int i = 0; i < 5; ++i)
    {
        gr->timerCallback();
        peak->timerCallback();
    }
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), -10.0f);
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), -3.0f);

    // The sixth releases: gain reduction by 0.4 dB, peaks by 1.3125 dB per tick.
    gr->timerCallback();
    peak->timerCallback();
    EXPECT_NEAR (gr->getDisplayedDb (0), -9.6f, 1.0e-4f);
    EXPECT_NEAR (peak->getDisplayedDb (0), -4.3125f, 1.0e-4f);

    // After 100 more stale ticks, gain reduction has released to its 0 limit and the peak meter to
    // its -100 floor.
    for (int i = 0; i < 100; ++i)
    {
        gr->timerCallback();
        peak->timerCallback();
    }
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), 0.0f);
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), -100.0f);

    // A fresh block resumes at once.
    feed.block (-1.0f, -1.0f, -6.0f, -6.0f);
    // A changed block counter resets the stale count, and the peak jumps straight from -100 to -6
    // because attack is instant.
    peak->timerCallback();
    EXPECT_EQ (peak->getStaleTicks(), 0);
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), -6.0f);
}

TEST (LedMeters, PeakBallisticsIgnoreTheTransport)
{
    MeterFeed meters;
    MeterWriter feed { meters };
    auto peak = makeMeter<PeakLedBar> (meters);

    // Transport 1 (stopped) is passed on purpose: the peak meter follows the input anyway, unlike
    // the gain-reduction meter.
    feed.block (0.0f, 0.0f, 3.0f, 12.0f, 1);
    peak->timerCallback();
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), 3.0f);
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (1), 6.0f);   // clamped to +6

    feed.block (0.0f, 0.0f, -40.0f, -40.0f, 1);
    peak->timerCallback();
    // -40 dB is below the 3 dB shown, so the left column releases by one step: 3 - 1.3125 =
    // 1.6875.
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), 3.0f - 1.3125f);

    feed.block (0.0f, 0.0f, -99.5f, -99.5f, 1);
    for (int i = 0; i < 200; ++i)
    {
        feed.block (0.0f, 0.0f, -99.5f, -99.5f, 1);
        peak->timerCallback();
    }
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (0), -100.0f);   // -99.5 shows as the floor
}

TEST (LedMeters, MonoShowsTheSameValueInBothColumns)
{
    MeterFeed meters;
    // With one output channel, column 1 must copy channel 0 (-8 and -12) and ignore the -1 and -40
    // written for channel 1.
    meters.outputChannels = 1;
    MeterWriter feed { meters };
    auto gr = makeMeter<GRLedBar> (meters);
    auto peak = makeMeter<PeakLedBar> (meters);

    feed.block (-8.0f, -1.0f, -12.0f, -40.0f);
    gr->timerCallback();
    peak->timerCallback();
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (1), -8.0f);
    EXPECT_FLOAT_EQ (peak->getDisplayedDb (1), -12.0f);

    for (int i = 0; i < 30; ++i)
    {
        gr->timerCallback();
        peak->timerCallback();
    }
    for (int k = 0; k < LedSegmentMeter::numSegments; ++k)
        EXPECT_FLOAT_EQ (gr->getBrightness (0, k), gr->getBrightness (1, k)) << k;
}

TEST (LedMeters, BrightnessRisesFastAndFallsSlowly)
{
    MeterFeed meters;
    MeterWriter feed { meters };
    auto gr = makeMeter<GRLedBar> (meters);

    feed.block (-3.0f, -3.0f, -20.0f, -20.0f);
    gr->timerCallback();
    // From 0, a rising segment covers 0.45 of the gap to its target of 1 on each tick: 0.45 after
    // one tick, then 0.45 + 0.55 * 0.45 = 0.6975.
    EXPECT_NEAR (gr->getBrightness (0, 3), 0.45f, 1.0e-6f);
    gr->timerCallback();
    EXPECT_NEAR (gr->getBrightness (0, 3), 0.45f + 0.55f * 0.45f, 1.0e-6f);

    for (int i = 0; i < 20; ++i)
    {
        feed.block (-3.0f, -3.0f, -20.0f, -20.0f);
        gr->timerCallback();
    }
    EXPECT_FLOAT_EQ (gr->getBrightness (0, 3), 1.0f);   // snapped once within 0.002

    feed.block (0.0f, 0.0f, -20.0f, -20.0f);
    gr->timerCallback();   // displayed -2.6 now: segment 3 (-3 dB) dims slowly to its soft edge
    const float target = gr->targetBrightness (3, -2.6f);
    EXPECT_GT (target, 0.5f);
    EXPECT_LT (target, 0.7f);
    // A falling segment covers only 0.15 of the gap per tick, so one tick from 1 lands at 1 +
    // (target - 1) * 0.15.
    EXPECT_NEAR (gr->getBrightness (0, 3), 1.0f + (target - 1.0f) * 0.15f, 1.0e-6f);
}

TEST (LedMeters, SettersAndLayoutScale)
{
    MeterFeed meters;
    auto gr = makeMeter<GRLedBar> (meters);

    struct Step { float in, stored; };
    // The release step is clamped to [0.01, 3.0]: 0 and -1 become 0.01, 5 becomes 3, and 0.7 is
    // kept.
    for (const auto& s : { Step { 0.0f, 0.01f }, Step { -1.0f, 0.01f }, Step { 5.0f, 3.0f }, Step { 0.7f, 0.7f } })
    {
        gr->setReleaseStep (s.in);
        EXPECT_FLOAT_EQ (gr->getReleaseStep(), s.stored) << s.in;
    }

    // 278 pixels and taller: 17-pixel LEDs, centred; shorter: scaled down.
    struct Layout { int w, h; float led, firstY; };
    // The LED stack takes 276 pixels at full size. At 378 the leftover 102 splits into 51 above,
    // and at 140 the scale is 138 / 276 = 0.5, which gives 8.5-pixel LEDs.
    for (const auto& l : { Layout { 48, 278, 17.0f, 1.0f }, Layout { 48, 378, 17.0f, 51.0f },
                           Layout { 48, 140, 17.0f * 138.0f / 276.0f, 1.0f } })
    {
        gr->setSize (l.w, l.h);
        const auto top = gr->getSegmentBounds (0, 0);
        EXPECT_NEAR (top.getWidth(), l.led, 1.0e-4f) << l.h;
        EXPECT_NEAR (top.getY(), l.firstY, 1.0e-4f) << l.h;
        const auto right = gr->getSegmentBounds (1, 0);
        // The second column starts 18.5 / 17 LED widths to the right of the first, and the pair is
        // centred on the component's horizontal middle.
        EXPECT_NEAR (right.getX() - top.getX(), l.led * (18.5f / 17.0f), 1.0e-4f);
        EXPECT_NEAR (top.getX() + (right.getRight() - top.getX()) * 0.5f, (float) l.w * 0.5f, 1.0e-4f);
    }

    // The gain-reduction meter hangs from the top; the peak meter stands on the bottom.
    auto peak = makeMeter<PeakLedBar> (meters, 48, 278);
    EXPECT_LT (gr->getSegmentBounds (0, 0).getY(), gr->getSegmentBounds (0, 14).getY());
    EXPECT_GT (peak->getSegmentBounds (0, 0).getY(), peak->getSegmentBounds (0, 14).getY());

    // A resize resets the display.
    MeterWriter feed { meters };
    feed.block (-20.0f, -20.0f, 0.0f, 0.0f);
    gr->timerCallback();
    gr->setSize (48, 300);
    EXPECT_FLOAT_EQ (gr->getDisplayedDb (0), 0.0f);
    EXPECT_FLOAT_EQ (gr->getBrightness (0, 10), 0.0f);

    // Exact ARGB values are pinned; the peak bar's segment 0 and the gain-reduction bar's segment
    // 14 share one colour.
    EXPECT_EQ (peak->getSegmentColour (0).getARGB(), 0xffe8e4d6u);
    EXPECT_EQ (peak->getSegmentColour (12).getARGB(), 0xffe5ac15u);
    EXPECT_EQ (peak->getSegmentColour (14).getARGB(), 0xff8e232fu);
    EXPECT_EQ (gr->getSegmentColour (14).getARGB(), 0xffe8e4d6u);
}
