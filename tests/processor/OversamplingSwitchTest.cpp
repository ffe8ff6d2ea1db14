/*
 * Drives OversamplingSwitch through a fake environment and checks its fades, latency publishing,
 * hold expiry and state reloads. FakeEnvironment records each latency the switch publishes and
 * each write-back it asks for, and lets a test change the host-visible choice or flag a state
 * reload. SwitchFixture::run interleaves controller calls, per-sample fade gains and hold
 * advancement the way an audio callback would. After each controller or hold step the fixture
 * polls takeFreshStateRequest and logs the active choice, so resets lists every state clearing in
 * order. The first test checks OversamplingPlan on its own: factors, latencies and alignment per
 * sample rate.
 */
#include "processor/oversampling/OversamplingSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One latency publication, holding the latency and the change id passed with it.
struct Published
{
    int latency;
    std::uint64_t changeId;
};

// Stands in for the processor: the host-visible choice, the latency record and the write-backs.
struct FakeEnvironment : OversamplingSwitch::Environment
{
    int requestedChoice() noexcept override { return hostChoice; }
    // Reports a pending reload once and then clears it, so one flag gives exactly one reload.
    bool consumeStateReload() noexcept override { const auto r = stateReload; stateReload = false; return r; }
    void publishLatency (int latency, std::uint64_t id) noexcept override { published.push_back ({ latency, id }); }
    int latencyReportedToHost() noexcept override { return reported; }
    void requestWriteBack (int choice) noexcept override { writeBacks.push_back (choice); }
    std::uint32_t writeBacksApplied() noexcept override { return applied; }

    // What the message thread does with a write-back request.
    void performWriteBack()
    {
        // Applies the newest request to the host value and counts it; call only after at least one
        // requestWriteBack.
        hostChoice = writeBacks.back();
        ++applied;
    }

    int hostChoice = 0;
    bool stateReload = false;
    std::vector<Published> published;
    // Latency the host is taken to report; prepareAt sets it from the switch after preparing.
    int reported = 0;
    std::vector<int> writeBacks;
    std::uint32_t applied = 0;
};

OversamplingPlan planAt (double rate)
{
    // 4 and 6 samples are what the framework's half-band IIR oversamplers report.
    OversamplingPlan plan;
    plan.sampleRate = rate;
    // Lookahead is 2 ms rounded up, at least 13 samples: 48000 gives 96, 44100 gives ceil(88.2) =
    // 89, and 8000 gives 16.
    plan.lookahead = std::max (13, (int) std::ceil (0.002 * rate));
    plan.latencyX2 = 4;
    plan.latencyX4 = 6;
    return plan;
}

struct SwitchFixture : ::testing::Test
{
    void prepareAt (double rate, int choice)
    {
        env.hostChoice = choice;
        sw.prepare (planAt (rate), choice);
        env.reported = sw.getReportedLatency();
    }

    // Runs the controller once per "chunk" of the given length and the fade per sample.
    std::vector<float> run (int samples, int chunk = 64)
    {
        std::vector<float> gains;
        for (int done = 0; done < samples;)
        {
            controller();
            auto n = std::min (chunk, samples - done);
            // While fading, the chunk is cut to the samples the fade has left (at least 1), so the
            // next controller call lands on the sample where the fade ends rather than up to a
            // chunk later.
            if (sw.isFading())
                n = std::min (n, std::max (1, sw.getFadeCountdown()));
            for (int i = 0; i < n; ++i)
                gains.push_back (sw.nextSwitchFadeGain());
            // The hold countdown advances only while the switch is not idle.
            if (! sw.isIdle())
                advanceHold (n);
            done += n;
        }
        return gains;
    }

    // The switch's steps, each followed by what its owner does: clear state for a new choice.
    void controller() { sw.switchController(); noteReset(); }
    void advanceHold (int n) { sw.advanceHold (n); noteReset(); }
    void expireHold() { sw.expireSwitchHold(); noteReset(); }
    void noteReset()
    {
        // Polled after every step, so each request is logged with the choice active at that
        // moment.
        if (sw.takeFreshStateRequest())
            resets.push_back (sw.getActiveChoice());
    }

    FakeEnvironment env;
    OversamplingSwitch sw { env };
    std::vector<int> resets;   // the choice each clearing was for
};
} // namespace

TEST (OversamplingPlan, FactorsLatenciesAndAlignmentPerRate)
{
    // Up to 48 kHz the latency is the 4x latency 6 plus the lookahead, at 88.2 and 96 kHz the 2x
    // latency 4 plus the lookahead, and at 176.4 and 192 kHz the lookahead alone; the HQ alignment
    // of 2 appears only where HQ and Ultra differ in factor, and equals 6 minus 4.
    const struct { double rate; int hqFactor, ultraFactor, latency, hqAlign; } cases[] = {
        { 44100.0, 2, 4, 6 + 89, 2 },  { 48000.0, 2, 4, 6 + 96, 2 },  { 88200.0, 2, 2, 4 + 177, 0 },
        { 96000.0, 2, 2, 4 + 192, 0 }, { 176400.0, 1, 1, 353, 0 },     { 192000.0, 1, 1, 384, 0 },
        { 8000.0, 2, 4, 6 + 16, 2 },
    };

    for (const auto& c : cases)
    {
        const auto plan = planAt (c.rate);
        EXPECT_EQ (plan.factorFor (0), 1) << c.rate;
        EXPECT_EQ (plan.factorFor (1), c.hqFactor) << c.rate;
        EXPECT_EQ (plan.factorFor (2), c.ultraFactor) << c.rate;
        EXPECT_EQ (plan.latencyFor (0), 0) << c.rate;
        EXPECT_EQ (plan.latencyFor (1), c.latency) << c.rate;
        EXPECT_EQ (plan.latencyFor (2), c.latency) << c.rate;
        EXPECT_EQ (plan.alignmentDelayFor (1), c.hqAlign) << c.rate;
        EXPECT_EQ (plan.alignmentDelayFor (2), 0) << c.rate;
    }

    // A plan with no sample rate falls back to factor 1, and out-of-range choices clamp: -5 acts
    // as 0, 9 as the Ultra choice.
    auto noRate = planAt (48000.0);
    noRate.sampleRate = 0.0;
    EXPECT_EQ (noRate.factorFor (2), 1);
    EXPECT_EQ (planAt (48000.0).factorFor (-5), 1);
    EXPECT_EQ (planAt (48000.0).factorFor (9), 4);
}

TEST_F (SwitchFixture, ZeroToHqFadesOutSwapsPublishesAndFadesIn)
{
    prepareAt (48000.0, 0);
    const int fade = sw.getFadeLength();
    // 720 samples is 15 ms at 48 kHz.
    ASSERT_EQ (fade, 720);

    env.hostChoice = 1;
    // Three fade lengths: fade out, fade in, and a spare one to show the gain settles at unity.
    const auto gains = run (3 * fade);

    // Linear fade out to silence, then a linear fade in, each 15 ms.
    for (int i = 0; i < fade; ++i)
        EXPECT_NEAR (gains[(size_t) i], 1.0f - (float) (i + 1) / (float) fade, 1.0e-4f) << i;
    EXPECT_EQ (gains[(size_t) fade - 1], 0.0f);
    for (int i = 0; i < fade; ++i)
        EXPECT_NEAR (gains[(size_t) (fade + i)], (float) (i + 1) / (float) fade, 1.0e-4f) << i;
    EXPECT_EQ (gains.back(), 1.0f);

    // Exactly one publication, with latency 6 plus 96 lookahead, and exactly one state clearing,
    // for the new choice; a switch that completes asks for no write-back.
    ASSERT_EQ (env.published.size(), 1u);
    EXPECT_EQ (env.published[0].latency, 6 + 96);
    EXPECT_EQ (resets, std::vector<int> { 1 });
    EXPECT_EQ (sw.getActiveChoice(), 1);
    EXPECT_EQ (sw.getEffectiveFactor(), 2);
    EXPECT_EQ (sw.getAlignmentDelay(), 2);
    EXPECT_TRUE (sw.isIdle());
    EXPECT_FALSE (sw.isBusy());
    EXPECT_TRUE (env.writeBacks.empty());
}

TEST_F (SwitchFixture, ReversalsMidFadeNeverStepTheGainByMoreThanOneFadeStep)
{
    prepareAt (44100.0, 0);
    const float step = 1.0f / (float) sw.getFadeLength();
    std::vector<float> gains;
    float last = 1.0f;

    // Toggle every 200 samples: fades keep reversing direction before they complete.
    for (int round = 0; round < 40; ++round)
    {
        env.hostChoice = (round % 3 == 0) ? 0 : (round % 3 == 1 ? 1 : 2);
        for (const auto g : run (200, 37))
        {
            // No sample may move the gain by more than one fade step (one over the fade length),
            // with a small tolerance for float rounding, so a reversal must turn around from the
            // current gain.
            EXPECT_LE (std::abs (g - last), step * 1.0001f);
            last = g;
        }
    }

    env.hostChoice = 2;
    // A tenth of a second at 44.1 kHz is 4410 samples, longer than a fade out and a fade in, so
    // the last switch can finish.
    run (44100 / 10);
    EXPECT_EQ (sw.getActiveChoice(), 2);
    EXPECT_TRUE (sw.isIdle());
    EXPECT_EQ (sw.getFadeGain(), 1.0f);
}

TEST_F (SwitchFixture, HqToUltraAt96kHzNeedsNoFadeAndNoReport)
{
    // At 96 kHz HQ and Ultra share factor 2 and the same latency, so moving between them keeps the
    // gain at 1, publishes nothing and clears no state.
    prepareAt (96000.0, 1);
    env.hostChoice = 2;
    const auto gains = run (4096);

    for (const auto g : gains)
        ASSERT_EQ (g, 1.0f);
    EXPECT_EQ (sw.getActiveChoice(), 2);
    EXPECT_TRUE (env.published.empty());
    EXPECT_TRUE (resets.empty());
    EXPECT_FALSE (sw.isBusy());
}

TEST_F (SwitchFixture, ExpiredHoldRevertsWritesBackAndIgnoresTheStaleHostValue)
{
    prepareAt (48000.0, 0);
    env.hostChoice = 1;
    controller();
    // Stops 100 samples into the fade-out, before the swap, while the gain is still above zero.
    ASSERT_EQ (sw.getState(), OversamplingSwitchState::fadingOut);
    for (int i = 0; i < 100; ++i)
        sw.nextSwitchFadeGain();

    // Half a second of audio passes without the switch completing.
    advanceHold (sw.getHoldCountdown());

    // Expiry before the swap turns straight to fading in on the old choice and asks for 0 to be
    // written back; since the active choice never changed, nothing is published or cleared.
    EXPECT_EQ (sw.getActiveChoice(), 0);
    EXPECT_EQ (sw.getState(), OversamplingSwitchState::fadingIn);
    EXPECT_EQ (env.writeBacks, std::vector<int> { 0 });
    EXPECT_TRUE (resets.empty());   // back where it was: nothing to clear
    EXPECT_TRUE (env.published.empty());

    // The host still shows "HQ" until the message thread writes "ZERO" back: no new switch.
    const auto gains = run (2000);
    EXPECT_EQ (sw.getActiveChoice(), 0);
    EXPECT_EQ (gains.back(), 1.0f);
    // The host value still reads 1 while the write-back is unapplied, and the switch does not take
    // it as a new request.
    EXPECT_FALSE (sw.isSwitchPending());
    EXPECT_TRUE (env.published.empty());

    env.performWriteBack();
    run (64);
    // Once the write-back lands, the host and active choices agree and the switch settles.
    EXPECT_TRUE (sw.isIdle());
    EXPECT_FALSE (sw.isBusy());

    // Afterwards the user can choose "HQ" again.
    env.hostChoice = 1;
    run (3000);
    EXPECT_EQ (sw.getActiveChoice(), 1);
}

TEST_F (SwitchFixture, ExpiryAfterTheSwapPublishesTheOldLatencyAgain)
{
    prepareAt (48000.0, 0);
    env.hostChoice = 1;
    // One fade length plus 10 samples crosses the swap, so choice 1 is active and fading in.
    run (sw.getFadeLength() + 10);   // past the swap, fading in
    ASSERT_EQ (sw.getActiveChoice(), 1);
    ASSERT_EQ (sw.getState(), OversamplingSwitchState::fadingIn);

    // Expiry after the swap returns to choice 0, so latency 0 is published again and state is
    // cleared a second time, now for 0.
    expireHold();

    EXPECT_EQ (sw.getActiveChoice(), 0);
    ASSERT_EQ (env.published.size(), 2u);
    EXPECT_EQ (env.published.back().latency, 0);
    EXPECT_EQ (resets, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (env.writeBacks, std::vector<int> { 0 });
}

TEST_F (SwitchFixture, StateReloadRepublishesAndFadesInFromTheCurrentGain)
{
    prepareAt (48000.0, 1);
    env.hostChoice = 0;
    controller();
    for (int i = 0; i < 300; ++i)
        sw.nextSwitchFadeGain();
    const auto gainBefore = sw.getFadeGain();
    // 300 of 720 steps down from 1 leaves about 0.583.
    ASSERT_LT (gainBefore, 0.7f);

    env.hostChoice = 1;   // the loaded state keeps "HQ"
    env.stateReload = true;
    // The controller sees the reload and a host choice equal to the active one: it republishes the
    // current latency and fades back in from the gain it had reached, one step per sample.
    const auto gains = run (2000, 2000);

    ASSERT_EQ (env.published.size(), 1u);
    EXPECT_EQ (env.published[0].latency, sw.getReportedLatency());
    EXPECT_NEAR (gains.front(), gainBefore + 1.0f / (float) sw.getFadeLength(), 1.0e-5f);
    EXPECT_EQ (gains.back(), 1.0f);
    EXPECT_EQ (sw.getActiveChoice(), 1);
    // Choice 1 stayed active throughout, so nothing is cleared.
    EXPECT_TRUE (resets.empty());
}
