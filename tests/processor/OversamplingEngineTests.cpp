#include "tests/processor/AllocationCounter.h"
#include "tests/processor/EngineRun.h"
#include "tests/processor/TruePeakMeter.h"
#include "support/ProcessorTestSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace trovanello::test;

namespace
{
const char* const kChoiceNames[] = { "ZERO", "HQ", "ULTRA" };

// Records what the host would hear of latency changes.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reports.push_back (p->getLatencySamples());
    }
    std::vector<int> reports;
};

// The framework oversampler's latency, read the way a host-independent check would.
int frameworkLatency (int stages)
{
    juce::dsp::Oversampling<float> os (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                       true, true);
    os.initProcessing (512);
    return (int) std::lround (os.getLatencyInSamples());
}

int lookahead (double rate) { return std::max (13, (int) std::ceil (0.002 * rate)); }

// One stereo frame per call, so the switch fade can be watched sample by sample.
struct SampleStepper
{
    explicit SampleStepper (EngineRun& r) : run (r) {}

    float step (float left, float right)
    {
        float l = left, r = right;
        float* channels[] = { &l, &r };
        juce::AudioBuffer<float> buffer (channels, 2, 1);
        allocation_counter::arm();
        run.harness.process (buffer);
        allocations += allocation_counter::disarm();
        gains.push_back (run.harness->engine.getSwitch().getFadeGain());
        outputs.push_back (l);
        return l;
    }

    EngineRun& run;
    std::vector<float> gains, outputs;
    std::size_t allocations = 0;
};
} // namespace

//==============================================================================
TEST (Oversampling, ReportedLatencyPerRate)
{
    const int x2 = frameworkLatency (1), x4 = frameworkLatency (2);

    for (const double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto largest = rate * 4 <= 192000.0 ? x4 : (rate * 2 <= 192000.0 ? x2 : 0);
        for (const int choice : { 0, 1, 2 })
        {
            EngineRun run (rate, 2, { { "Oversampling", (float) choice } });
            EXPECT_EQ (run.latency(), choice == 0 ? 0 : largest + lookahead (rate)) << rate << " " << kChoiceNames[choice];
        }
    }
}

TEST (Oversampling, LatencyFiguresOfThisFrameworkVersion)
{
    // JUCE 7.0.5's half-band IIR oversamplers: 4 samples at 2x, 6 at 4x.
    const struct { double rate; int latency; } cases[] = { { 44100.0, 95 }, { 48000.0, 102 }, { 96000.0, 196 },
                                                           { 192000.0, 384 } };
    for (const auto& c : cases)
        EXPECT_EQ (EngineRun (c.rate, 2, { { "Oversampling", 2.0f } }).latency(), c.latency) << c.rate;
}

TEST (Oversampling, MeasuredDelayEqualsTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int choice : { 1, 2 })
        {
            // Low-frequency programme at -20 dBFS: three sines below 1 kHz.
            const int length = 16384;
            std::vector<float> input ((size_t) length);
            const auto a = sine (length, rate, 97.0, 0.04), b = sine (length, rate, 431.0, 0.03, 0.7),
                       c = sine (length, rate, 887.0, 0.03, 2.1);
            for (int i = 0; i < length; ++i)
                input[(size_t) i] = a[(size_t) i] + b[(size_t) i] + c[(size_t) i];

            EngineRun run (rate, 2, { { "Oversampling", (float) choice }, { "SafeLimiterMode", 0.0f } });
            const auto out = run.process ({ input, input }, 512);

            int bestLag = -1;
            double best = -1.0e30;
            for (int lag = 0; lag < 1000; ++lag)
            {
                double sum = 0.0;
                for (int i = 4000; i < length; ++i)
                    sum += (double) out[0][(size_t) i] * input[(size_t) (i - lag)];
                if (sum > best)
                {
                    best = sum;
                    bestLag = lag;
                }
            }

            EXPECT_EQ (bestLag, run.latency()) << rate << " " << kChoiceNames[choice];
        }
}

//==============================================================================
TEST (Oversampling, ZeroToHqWhilePlayingFadesSwapsReportsAndFadesIn)
{
    const double rate = 48000.0;
    EngineRun run (rate, 2, { { "SafeLimiterMode", 0.0f } });
    run.harness.playHead.mode = TestPlayHead::Mode::playing;
    LatencyListener host;
    run.harness->addListener (&host);

    SampleStepper stepper (run);
    for (int i = 0; i < 100; ++i)
        stepper.step (0.5f, 0.5f);

    run.set ("Oversampling", 1.0f);
    const int fade = 720;   // 15 ms
    for (int i = 0; i < 3 * fade; ++i)
        stepper.step (0.5f, 0.5f);

    // Linear fade to silence, the swap, a linear fade back in.
    for (int i = 0; i < fade; ++i)
    {
        EXPECT_NEAR (stepper.gains[(size_t) (100 + i)], 1.0f - (float) (i + 1) / fade, 1.0e-4f) << i;
        EXPECT_NEAR (stepper.outputs[(size_t) (100 + i)], 0.5f * stepper.gains[(size_t) (100 + i)], 1.0e-6f) << i;
    }
    for (int i = 0; i < fade; ++i)
        EXPECT_NEAR (stepper.gains[(size_t) (100 + fade + i)], (float) (i + 1) / fade, 1.0e-4f) << i;
    EXPECT_EQ (stepper.gains.back(), 1.0f);
    EXPECT_EQ (stepper.allocations, 0u);
    EXPECT_EQ (run.harness->engine.getSwitch().getEffectiveFactor(), 2);
    EXPECT_NEAR (stepper.outputs.back(), 0.5f, 1.0e-3f);

    // The host hears of the new latency from the message thread's next poll, not before.
    EXPECT_EQ (run.latency(), 0);
    EXPECT_TRUE (host.reports.empty());
    pumpMessagesUntil ([&] { return ! host.reports.empty(); });
    pumpMessages (50);
    EXPECT_EQ (host.reports, std::vector<int> { frameworkLatency (2) + 96 });
    EXPECT_EQ (run.latency(), frameworkLatency (2) + 96);

    run.harness->removeListener (&host);
}

TEST (Oversampling, InHostSizedBlocksTheSwapFallsExactlyAtTheEndOfTheFade)
{
    // "Bypass" on makes the output the aligned dry signal times the switch fade, so the fade
    // and, once the switch is over, the new alignment can be read off the output.
    const double rate = 48000.0;
    const int fade = 720, start = 100;
    const auto input = noise (6000, 0.9, 17);
    EngineRun run (rate, 2, { { "Bypass", 1.0f }, { "SafeLimiterMode", 0.0f } });
    run.harness.playHead.mode = TestPlayHead::Mode::playing;
    auto& sw = run.harness->engine.getSwitch();

    std::vector<float> left = input, right = input;
    int done = 0;
    std::size_t allocations = 0;
    auto processUpTo = [&] (int end, int block)
    {
        juce::MidiBuffer midi;
        while (done < end)
        {
            const auto n = std::min (block, end - done);
            float* channels[] = { left.data() + done, right.data() + done };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            allocation_counter::arm();
            run.harness->processBlock (buffer, midi);
            allocations += allocation_counter::disarm();
            done += n;
        }
    };

    processUpTo (start, start);
    run.set ("Oversampling", 1.0f);

    // Blocks of 512 do not line up with the 720-sample fades: the driver cuts them so the swap
    // happens right after the last faded-out sample and the fade-in follows at once.
    processUpTo (start + 2 * fade - 1, 512);
    EXPECT_EQ (sw.getState(), OversamplingSwitchState::fadingIn);
    processUpTo (start + 2 * fade, 512);
    EXPECT_TRUE (sw.isIdle());
    EXPECT_EQ (sw.getActiveChoice(), 1);
    processUpTo ((int) input.size(), 512);
    EXPECT_EQ (allocations, 0u);

    for (int k = 1; k <= fade; ++k)
        ASSERT_NEAR (left[(size_t) (start + k - 1)], input[(size_t) (start + k - 1)] * (1.0f - (float) k / fade), 1.0e-4f) << k;

    // From the end of the fade-in on: the input delayed by the new latency, bit for bit.
    const auto latency = sw.getReportedLatency();
    ASSERT_GT (latency, 0);
    for (int i = start + 2 * fade; i < (int) input.size(); ++i)
    {
        ASSERT_EQ (left[(size_t) i], input[(size_t) (i - latency)]) << i;
        ASSERT_EQ (right[(size_t) i], input[(size_t) (i - latency)]) << i;
    }
}

TEST (Oversampling, ReversalsMidFadeNeverStepTheGain)
{
    const double rate = 44100.0;
    EngineRun run (rate, 2, {});
    SampleStepper stepper (run);
    const float step = 1.0f / (float) std::lround (0.015 * rate);

    const int choices[] = { 1, 0, 2, 0, 1, 2, 0 };
    for (const int choice : choices)
    {
        run.set ("Oversampling", (float) choice);
        for (int i = 0; i < 250; ++i)
            stepper.step (0.3f, -0.3f);
    }
    for (int i = 0; i < 2000; ++i)
        stepper.step (0.3f, -0.3f);

    for (size_t i = 1; i < stepper.gains.size(); ++i)
        ASSERT_LE (std::abs (stepper.gains[i] - stepper.gains[i - 1]), step * 1.0001f) << i;
    EXPECT_EQ (stepper.gains.back(), 1.0f);
    EXPECT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 0);
    EXPECT_EQ (stepper.allocations, 0u);
}

TEST (Oversampling, HqToUltraAt96kHzSwitchesWithoutAFadeOrReport)
{
    const double rate = 96000.0;
    const auto input = programme (9600, rate);
    EngineRun switching (rate, 2, { { "Oversampling", 1.0f } }), staying (rate, 2, { { "Oversampling", 1.0f } });
    LatencyListener host;
    switching.harness->addListener (&host);

    auto firstHalf = [&] (int ch) { return std::vector<float> (input[(size_t) ch].begin(), input[(size_t) ch].begin() + 4800); };
    auto secondHalf = [&] (int ch) { return std::vector<float> (input[(size_t) ch].begin() + 4800, input[(size_t) ch].end()); };

    auto a1 = switching.process ({ firstHalf (0), firstHalf (1) }, 480);
    switching.set ("Oversampling", 2.0f);
    auto a2 = switching.process ({ secondHalf (0), secondHalf (1) }, 480);
    pumpMessages (50);

    const auto reference = staying.process (input, 480);
    a1[0].insert (a1[0].end(), a2[0].begin(), a2[0].end());
    for (size_t i = 0; i < a1[0].size(); ++i)
        ASSERT_EQ (a1[0][i], reference[0][i]) << i;
    EXPECT_EQ (switching.harness->engine.getSwitch().getActiveChoice(), 2);
    EXPECT_TRUE (host.reports.empty());
    switching.harness->removeListener (&host);
}

TEST (Oversampling, At192kHzHqRunsAtTheBaseRateAndReports384)
{
    EngineRun run (192000.0, 2, { { "Oversampling", 1.0f } });
    EXPECT_EQ (run.harness->engine.getSwitch().getEffectiveFactor(), 1);
    EXPECT_EQ (run.latency(), 384);
}

//==============================================================================
TEST (Oversampling, ARecordPublishedBeforeReleaseIsIgnored)
{
    EngineRun run (48000.0, 2, {});
    LatencyListener host;
    run.harness->addListener (&host);
    SampleStepper stepper (run);

    run.set ("Oversampling", 1.0f);
    for (int i = 0; i < 800; ++i)   // past the swap: the new latency is published
        stepper.step (0.1f, 0.1f);
    ASSERT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 1);

    run.harness->releaseResources();
    run.harness->pollMessageThread();
    EXPECT_EQ (run.latency(), 0);
    EXPECT_TRUE (host.reports.empty());
    run.harness->removeListener (&host);
}

TEST (Oversampling, ARecordFromAnEarlierPreparationIsIgnored)
{
    // A switch at 48 kHz publishes its latency; before the message thread reads it, the host
    // prepares again at 96 kHz. The stale record must not overwrite the new latency.
    EngineRun run (48000.0, 2, {});
    SampleStepper stepper (run);
    run.set ("Oversampling", 1.0f);
    for (int i = 0; i < 800; ++i)
        stepper.step (0.1f, 0.1f);
    ASSERT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 1);

    run.harness.prepare (96000.0, 512, 2);
    const auto latencyAt96k = frameworkLatency (1) + lookahead (96000.0);
    ASSERT_EQ (run.latency(), latencyAt96k);

    LatencyListener host;
    run.harness->addListener (&host);
    run.harness->pollMessageThread();
    EXPECT_EQ (run.latency(), latencyAt96k);
    EXPECT_TRUE (host.reports.empty());   // not even a passing report of the old value
    run.harness->removeListener (&host);
}

TEST (Oversampling, StateReloadFadesInFromTheCurrentGainAndReassertsTheLatency)
{
    EngineRun run (48000.0, 2, { { "Oversampling", 1.0f } });
    LatencyListener host;
    run.harness->addListener (&host);
    SampleStepper stepper (run);

    // Half way through a fade-out towards "ZERO", a loaded state puts "HQ" back.
    run.set ("Oversampling", 0.0f);
    for (int i = 0; i < 360; ++i)
        stepper.step (0.2f, 0.2f);
    const auto gainAtLoad = stepper.gains.back();
    ASSERT_NEAR (gainAtLoad, 0.5f, 0.01f);

    run.set ("Oversampling", 1.0f);
    ProcessorTestSeam::stateReloadPending (*run.harness).store (true);
    for (int i = 0; i < 1000; ++i)
        stepper.step (0.2f, 0.2f);

    const float step = 1.0f / 720.0f;
    EXPECT_NEAR (stepper.gains[360], gainAtLoad + step, 1.0e-5f);
    for (size_t i = 1; i < stepper.gains.size(); ++i)
        ASSERT_LE (std::abs (stepper.gains[i] - stepper.gains[i - 1]), step * 1.0001f) << i;
    EXPECT_EQ (stepper.gains.back(), 1.0f);

    pumpMessages (100);
    EXPECT_EQ (run.latency(), frameworkLatency (2) + 96);
    EXPECT_TRUE (host.reports.empty());   // unchanged, so the host is not bothered
    run.harness->removeListener (&host);
}

TEST (Oversampling, ExpiredSwitchWritesTheOldChoiceBackToTheHost)
{
    EngineRun run (48000.0, 2, {});
    SampleStepper stepper (run);
    run.set ("Oversampling", 2.0f);
    stepper.step (0.1f, 0.1f);
    ASSERT_EQ (run.harness->engine.getSwitch().getState(), OversamplingSwitchState::fadingOut);

    run.harness->engine.getSwitch().expireSwitchHold();
    for (int i = 0; i < 100; ++i)
        stepper.step (0.1f, 0.1f);
    EXPECT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 0);
    EXPECT_FALSE (run.harness->engine.getSwitch().isSwitchPending());   // the stale "ULTRA" is not chased

    pumpMessagesUntil ([&] { return run.harness.plainValue ("Oversampling") == 0.0f; });
    EXPECT_EQ (run.harness.plainValue ("Oversampling"), 0.0f);
    for (int i = 0; i < 100; ++i)
        stepper.step (0.1f, 0.1f);
    EXPECT_TRUE (run.harness->engine.getSwitch().isIdle());
    EXPECT_EQ (stepper.allocations, 0u);
}

TEST (Oversampling, PreparationDropsTheWriteBackOfAnAbandonedSwitch)
{
    // The host prepares again before the write-back has run: the prepared "ULTRA" is what
    // runs and what the host shows, and an unrelated change must not start a switch back.
    EngineRun run (48000.0, 2, {});
    SampleStepper stepper (run);
    run.set ("Oversampling", 2.0f);
    stepper.step (0.1f, 0.1f);
    run.harness->engine.getSwitch().expireSwitchHold();
    ASSERT_TRUE (ProcessorTestSeam::writeBackPending (*run.harness).load());

    run.harness.prepare (48000.0, 512);
    ASSERT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 2);
    run.set ("Drive", 10.0f);
    run.harness->pollMessageThread();

    EXPECT_EQ (run.harness.plainValue ("Oversampling"), 2.0f);
    stepper.step (0.1f, 0.1f);
    EXPECT_TRUE (run.harness->engine.getSwitch().isIdle());
    EXPECT_EQ (run.harness->engine.getSwitch().getActiveChoice(), 2);
}

//==============================================================================
TEST (Oversampling, DcWatchdogStaysSilentWhileASwitchRuns)
{
    // A stuck output that the watchdog clears within a second when left alone.
    const double rate = 48000.0;
    auto dry = noise ((int) rate * 3, 0.02, 21);
    for (auto& x : dry)
        x += 0.5f;

    EngineRun run (rate, 1, { { "Ceiling", -12.0f } });
    const int block = 240;
    int busyBlocks = 0, offset = 0;

    // Toggling every 5 ms for 1.2 s: whenever a switch runs the detectors are held at rest,
    // so the counter never gets near its limit.
    for (; offset < (int) (1.2 * rate); offset += block)
    {
        run.set ("Oversampling", (offset / block) % 2 == 0 ? 1.0f : 0.0f);
        run.process ({ std::vector<float> (dry.begin() + offset, dry.begin() + offset + block) }, block);
        const auto& sw = run.harness->engine.getSwitch();
        if (! sw.isIdle() || run.harness->engine.getSwitch().isBusy())
        {
            ++busyBlocks;
            ASSERT_EQ (run.harness->engine.getWatchdog().getState (0).runCounter, 0) << offset;
        }
    }
    EXPECT_GT (busyBlocks, (int) (0.4 * rate) / block);

    // Left alone, the same output is caught.
    run.set ("Oversampling", 0.0f);
    const auto rest = run.process ({ std::vector<float> (dry.begin() + offset, dry.end()) }, block);
    const auto quiet = std::count_if (rest[0].begin() + (int) (0.1 * rate), rest[0].end(),
                                      [] (float x) { return std::abs (x) < 0.01f; });
    EXPECT_GT (quiet, 0);
}

//==============================================================================
class OversampledCeiling : public ::testing::TestWithParam<int>
{
};

TEST_P (OversampledCeiling, TruePeakStaysUnderTheCeilingForEveryDrive)
{
    // Sines a little below a quarter of the rate (exactly at fs/4 the asymmetric curves put their
    // second harmonic on Nyquist, where a 24-tap estimator is blind) and a 997 Hz sine 12 dB hot.
    // The hot sine at full drive carries clipped edges whose inter-sample peaks the 4x estimator
    // under-reads by up to about 0.15 dB in "Diode" and "FET": it gets 0.2 dB there.
    const int mode = GetParam();

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int choice : { 1, 2 })
            for (const float drive : { 0.0f, 50.0f, 100.0f })
                for (const auto& [frequency, phase, amplitude] : { std::tuple { rate * 0.24, 0.0, 1.0 },
                                                                   std::tuple { rate * 0.24, 0.785398, 1.0 },
                                                                   std::tuple { 997.0, 0.3, 4.0 } })
                {
                    EngineRun run (rate, 2, { { "Oversampling", (float) choice }, { "ClipMode", (float) mode },
                                              { "Drive", drive }, { "SafeLimiterMode", 0.0f } });
                    const auto input = sine (6000, rate, frequency, amplitude, phase);
                    const auto out = run.process ({ input, input }, 512);
                    const auto begin = (size_t) run.latency() + 2500;
                    const auto peak = TruePeakMeter::measure (out[0], begin, begin + 2000);
                    const auto allowed = (drive == 100.0f && amplitude > 1.0) ? 0.2 : 0.1;
                    EXPECT_LE (TruePeakMeter::toDb (peak), allowed)
                        << rate << " " << kChoiceNames[choice] << " drive " << drive << " f " << frequency;
                }
}

INSTANTIATE_TEST_SUITE_P (EveryMode, OversampledCeiling, ::testing::Range (0, 10));
