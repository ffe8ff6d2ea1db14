/*
 * Tests that drive the whole processor through EngineRun. They check that the output does not
 * depend on how the host cuts its blocks, that non-finite or huge input is contained and
 * processing recovers, and that processBlock and recoveries do not allocate. Others cover bypass
 * and delta-listen timing against the reported latency, the ceiling clamp and look-ahead limiter,
 * the transport reset, the DC watchdog, the mid/side matrix and the output filters. Each case
 * builds fresh runs, and many compare two runs with identical settings so that only one thing
 * differs.
 */
#include "tests/processor/AllocationCounter.h"
#include "tests/processor/EngineRun.h"
#include "tests/processor/TruePeakMeter.h"

#include "processor/limiters/DcWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace trovanello::test;

namespace
{
// Indexed by the Oversampling choice, 0 to 2; used only in failure messages.
const char* const kChoiceNames[] = { "ZERO", "HQ", "ULTRA" };

// Subtracts 0.0001 dB before converting, so the expected level sits just under the nominal
// ceiling. For example, -6 dB gives about 0.501. The -100 dB floor maps anything at or below it to
// 0.
float ceilingGain (float ceilingDb)
{
    return juce::Decibels::decibelsToGain (ceilingDb - 0.0001f, -100.0f);
}

// Written as !(|x| <= limit) so that NaN fails too, since every comparison with NaN is false;
// infinities and values over the limit fail the same way.
bool allFiniteWithin (const Signal& s, float limit)
{
    for (const auto& channel : s)
        for (const auto x : channel)
            if (! (std::abs (x) <= limit))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (Engine, OutputDoesNotDependOnHowTheHostCutsItsBlocks)
{
    const double rate = 48000.0;
    const auto input = programme (20000, rate);

    for (const int choice : { 0, 1, 2 })
    {
        // The same settings are used for every block size, so any difference in output can only
        // come from how the host cuts its blocks.
        const EngineRun::Settings settings { { "Oversampling", (float) choice }, { "Drive", 35.0f },
                                             { "Ceiling", -3.0f }, { "Output", 2.0f }, { "OutputHPF", 30.0f },
                                             { "OutputLPF", 15000.0f }, { "SideVolume", 3.0f } };
        EngineRun whole (rate, 2, settings, 20000);
        const auto reference = whole.process (input, 20000);

        // Each cut run is prepared with its own block as the maximum. The vector comparison is
        // exact, so the output must match bit for bit for a single sample, an odd size, and sizes
        // either side of 512 and 8192.
        for (const int block : { 1, 7, 64, 513, 8192, 8193 })
        {
            EngineRun cut (rate, 2, settings, block);
            EXPECT_EQ (cut.process (input, block), reference) << kChoiceNames[choice] << " block " << block;
        }
    }
}

//==============================================================================
TEST (Engine, HostileInputNeverEscapesAndProcessingResumes)
{
    const double rate = 44100.0;
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, 64.0001f, -64.0001f, 1.0e-40f };
    // settle is 4410 samples, which is 100 ms at 44.1 kHz. The comparison starts after the burst
    // plus this settle time.
    const int burst = 300, settle = (int) (0.1 * rate), tail = 2000;
    const auto clean = sine (burst + settle + tail, rate, 440.0, 0.5);

    for (const int channels : { 1, 2 })
        for (const int choice : { 0, 1, 2 })
            for (const int safeMode : { 0, 1, 2 })
                for (const auto bad : hostile)
                {
                    const EngineRun::Settings settings { { "Oversampling", (float) choice },
                                                         { "SafeLimiterMode", (float) safeMode },
                                                         { "Output", 12.0f }, { "Drive", 20.0f } };
                    EngineRun run (rate, channels, settings);
                    // The reference gets the same settings but only the clean sine, so after the
                    // settle time any difference is left over from the burst.
                    EngineRun reference (rate, channels, settings);

                    Signal input ((size_t) channels, clean);
                    // Channel 0 gets the bad value on every third sample of the first 300, and
                    // channel 1 only at sample 50, so the two channels go bad at different times.
                    for (int i = 0; i < burst; i += 3)
                        input[0][(size_t) i] = bad;
                    if (channels == 2)
                        input[1][50] = bad;

                    const auto out = run.process (input, 128);
                    const auto expected = reference.process (Signal ((size_t) channels, clean), 128);
                    const auto what = ::testing::Message() << channels << "ch " << kChoiceNames[choice]
                                                           << " safe " << safeMode << " input " << bad;

                    // ASSERT stops this case as soon as anything escapes beyond 64, since the
                    // later checks mean nothing once the output is out of range.
                    ASSERT_TRUE (allFiniteWithin (out, 64.0f)) << what;

                    if (safeMode != 0)
                    {
                        // With the safe limiter in either non-zero mode, the output must also stay
                        // within this tighter bound.
                        EXPECT_TRUE (allFiniteWithin (out, 0.9996546f)) << what;
                    }

                    // Within 100 ms the clean signal comes out as it would have without the burst.
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = burst + settle; i < (int) clean.size(); ++i)
                            ASSERT_NEAR (out[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i], 1.0e-4f)
                                << what << " ch " << ch << " at " << i;
                }
}

//==============================================================================
TEST (Engine, ProcessBlockNeverAllocates)
{
    const double rate = 48000.0;
    auto input = programme (4096, rate, 3.0);
    // The NaN and the huge value force the recovery paths to run inside the measured calls.
    input[0][100] = std::numeric_limits<float>::quiet_NaN();   // forces a recovery
    input[1][2000] = 1.0e30f;

    for (const int channels : { 1, 2 })
        for (const int choice : { 0, 1, 2 })
            for (const int mode : { 0, 4, 9 })
            {
                EngineRun run (rate, channels, { { "Oversampling", (float) choice }, { "ClipMode", (float) mode },
                                                 { "Drive", 60.0f }, { "SafeLimiterMode", 2.0f } });
                run.harness.playHead.mode = TestPlayHead::Mode::playing;

                Signal signal (input.begin(), input.begin() + channels);
                std::vector<float*> pointers;
                for (auto& c : signal)
                    pointers.push_back (c.data());

                juce::MidiBuffer midi;
                // Round 0 is normal, round 1 is delta listen, round 2 is bypass and round 3 is a
                // stopped transport, so every branch runs at least once with the counter armed.
                for (const int round : { 0, 1, 2, 3 })
                {
                    run.harness->setDeltaListen (round == 1);
                    run.set ("Bypass", round == 2 ? 1.0f : 0.0f);
                    run.harness.playHead.mode = round == 3 ? TestPlayHead::Mode::stopped : TestPlayHead::Mode::playing;

                    // 9000 % 4096 is 808. Every buffer starts at sample 0 and is processed in
                    // place, so later calls see already-processed data.
                    for (const int block : { 4096, 1, 333, 9000 % 4096 })
                    {
                        juce::AudioBuffer<float> buffer (pointers.data(), channels, block);
                        // Only the processBlock call is bracketed, so building the AudioBuffer
                        // outside the window is not counted.
                        allocation_counter::arm();
                        run.harness->processBlock (buffer, midi);
                        const auto allocations = allocation_counter::disarm();
                        ASSERT_EQ (allocations, 0u) << channels << "ch " << kChoiceNames[choice] << " mode " << mode
                                                    << " round " << round << " block " << block;
                    }
                }
            }
}

TEST (Engine, RecoveriesDoNotAllocate)
{
    // A stuck output (DC plus noise held at a ceiling below it) makes the watchdog clear the
    // DSP state: the reset, the mute and the fade-in must not allocate either.
    const double rate = 48000.0;
    // One second of ±0.02 noise around 0.5. The -12 dB ceiling, about 0.251, lies below this DC
    // level, so the clamp pins the output there.
    auto dry = noise ((int) rate, 0.02, 21);
    for (auto& x : dry)
        x += 0.5f;

    for (const int channels : { 1, 2 })
        for (const int choice : { 0, 1, 2 })
        {
            EngineRun run (rate, channels, { { "Oversampling", (float) choice }, { "Ceiling", -12.0f } });
            Signal signal ((size_t) channels, dry);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;

            // 48000 samples in blocks of 4096 give 11 full blocks and a last block of 2944;
            // allocations are summed over all of them.
            for (int offset = 0; offset < (int) dry.size(); offset += 4096)
            {
                std::vector<float*> pointers;
                for (auto& c : signal)
                    pointers.push_back (c.data() + offset);
                juce::AudioBuffer<float> buffer (pointers.data(), channels,
                                                 std::min (4096, (int) dry.size() - offset));
                allocation_counter::arm();
                run.harness->processBlock (buffer, midi);
                allocations += allocation_counter::disarm();
            }

            // Near-silent samples after 0.3 s can only come from the watchdog's mute, so a count
            // above zero shows that a recovery ran.
            const auto muted = std::count_if (signal[0].begin() + (int) (0.3 * rate), signal[0].end(),
                                              [] (float x) { return std::abs (x) < 1.0e-3f; });
            EXPECT_GT (muted, 0) << channels << "ch " << kChoiceNames[choice] << ": no recovery happened";
            EXPECT_EQ (allocations, 0u) << channels << "ch " << kChoiceNames[choice];
        }
}

//==============================================================================
TEST (Engine, BypassDeliversTheInputDelayedByTheReportedLatencyBitForBit)
{
    // Noise just under 64, plus exactly ±64 at samples 10 and 11, makes bypass pass the largest
    // values the test uses unchanged.
    auto input = noise (6000, 63.99, 5);
    input[10] = 64.0f;
    input[11] = -64.0f;

    for (const double rate : { 44100.0, 96000.0 })
        for (const int choice : { 0, 1, 2 })
        {
            EngineRun run (rate, 2, { { "Bypass", 1.0f }, { "Oversampling", (float) choice }, { "Drive", 80.0f },
                                      { "Output", -10.0f }, { "ClipMode", 3.0f } });
            const auto latency = run.latency();
            // Only the ZERO choice reports no latency; both others must report some.
            EXPECT_EQ (latency == 0, choice == 0);

            const auto out = run.process ({ input, input }, 500);
            for (int i = 0; i < (int) input.size(); ++i)
            {
                // The first latency samples come out as zeros, and after them each input sample
                // appears exactly, compared with ASSERT_EQ rather than within a tolerance.
                const auto expected = i < latency ? 0.0f : input[(size_t) (i - latency)];
                ASSERT_EQ (out[0][(size_t) i], expected) << kChoiceNames[choice] << " " << rate << " at " << i;
                ASSERT_EQ (out[1][(size_t) i], expected) << kChoiceNames[choice] << " " << rate << " at " << i;
            }
        }
}

TEST (Engine, SwitchingBypassCrossfadesOver30Milliseconds)
{
    // Processed = dry at -12 dB, so the crossfade is visible as a ramp of the gain.
    const double rate = 48000.0;
    // 1440 samples at 48 kHz.
    const int fadeLength = (int) (0.03 * rate);
    // 4800 is a multiple of the 480-sample blocks, so the bypass change lands on a block boundary.
    const int switchAt = 4800;
    const auto input = sine (20000, rate, 100.0, 0.5);

    // Safe limiter off, and a sine of 0.5 at -12 dB, so the processed path is the input scaled by
    // the output gain alone.
    EngineRun run (rate, 2, { { "Output", -12.0f }, { "SafeLimiterMode", 0.0f } });
    auto first = run.process ({ std::vector<float> (input.begin(), input.begin() + switchAt),
                                std::vector<float> (input.begin(), input.begin() + switchAt) }, 480);
    run.set ("Bypass", 1.0f);
    auto second = run.process ({ std::vector<float> (input.begin() + switchAt, input.end()),
                                 std::vector<float> (input.begin() + switchAt, input.end()) }, 480);

    std::vector<float> out (first[0]);
    out.insert (out.end(), second[0].begin(), second[0].end());

    const float quarter = 0.25118864f;   // -12 dB
    for (int i = switchAt - 100; i < switchAt; ++i)
        EXPECT_NEAR (out[(size_t) i], input[(size_t) i] * quarter, 1.0e-6f);
    // The +1 leaves a sample of slack at the end of the fade; from there on, the output must equal
    // the input exactly.
    for (int i = switchAt + fadeLength + 1; i < (int) out.size(); ++i)
        ASSERT_EQ (out[(size_t) i], input[(size_t) i]) << i;

    // Halfway through, halfway between the two levels; never a step beyond the sine's own slope.
    const auto mid = switchAt + fadeLength / 2;
    // mid is 4800 + 720 = 5520, where the gain should be about (1 + 0.251) / 2 ≈ 0.626.
    EXPECT_NEAR (out[(size_t) mid] / input[(size_t) mid], (1.0f + quarter) / 2.0f, 0.01f);
    // The bound is the sine's own largest step, about 2π·100/48000·0.5 ≈ 0.0065, with 5% added.
    EXPECT_LT (largestStep (out, switchAt - 10, switchAt + fadeLength + 10), largestStep (input, 0, 2000) * 1.05f);
}

//==============================================================================
TEST (Engine, DeltaOfATransparentChainIsSilentAfterTheLatency)
{
    const double rate = 48000.0;
    // 0.85 is about -1.4 dBFS and 0.8 is lower, so with the safe limiter off nothing should be
    // clipped.
    Signal input { sine (12000, rate, 1000.0, 0.85), sine (12000, rate, 1370.0, 0.8) };   // below -1 dBFS

    EngineRun run (rate, 2, { { "SafeLimiterMode", 0.0f } });
    run.harness->setDeltaListen (true);
    // Preparing again after delta listen is switched on makes it take effect from the first
    // sample, without the switching ramp.
    run.harness.prepare (rate, 512, 2);   // delta listen was on before preparation: no ramp

    const auto out = run.process (input, 512);
    // 1e-6, that is -120 dB.
    const auto limit = juce::Decibels::decibelsToGain (-120.0f, -200.0f);
    for (const auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_LT (std::abs (channel[i]), limit) << i;
}

TEST (Engine, DeltaIsTheProcessedSignalLessTheDryDelayedByTheLatency)
{
    // With a chain that does change the signal, delta listen must remove exactly the dry
    // signal as it lines up with the output, at every choice's latency.
    const double rate = 48000.0;
    const auto input = programme (9600, rate);

    for (const int choice : { 0, 1, 2 })
    {
        const EngineRun::Settings settings { { "Oversampling", (float) choice }, { "Drive", 60.0f },
                                             { "Ceiling", -4.0f }, { "SafeLimiterMode", 0.0f } };
        // The two runs differ only in delta listen, which is switched on and followed by a second
        // prepare, as above.
        EngineRun normal (rate, 2, settings), delta (rate, 2, settings);
        delta.harness->setDeltaListen (true);
        delta.harness.prepare (rate, 512, 2);

        const auto latency = delta.latency();
        const auto processed = normal.process (input, 512);
        const auto difference = delta.process (input, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) input[0].size(); ++i)
            {
                // The dry signal is zero for the first latency samples and then lines up with the
                // output, shifted by latency.
                const auto dry = i < latency ? 0.0f : input[(size_t) ch][(size_t) (i - latency)];
                ASSERT_NEAR (difference[(size_t) ch][(size_t) i], processed[(size_t) ch][(size_t) i] - dry, 1.0e-5f)
                    << kChoiceNames[choice] << " ch " << ch << " at " << i;
            }
    }
}

//==============================================================================
TEST (Engine, ZeroClampsAtTheCeilingWithoutDelayThenAppliesOutputGain)
{
    const double rate = 48000.0;
    const std::vector<float> pattern { 2.0f, -3.0f, 0.1f, 0.999f, -0.2f, 5.0f };

    for (const float ceilingDb : { 0.0f, -6.0f, -12.5f, -40.0f })
        for (const float outputDb : { 0.0f, 6.0f })
        {
            EngineRun run (rate, 2, { { "Ceiling", ceilingDb }, { "Output", outputDb }, { "SafeLimiterMode", 0.0f } });
            // The latency must be zero for clamping to happen on the same sample.
            EXPECT_EQ (run.latency(), 0);

            std::vector<float> input;
            // 50 repetitions give 300 samples; in blocks of 64 that is four full blocks and one of
            // 44.
            for (int r = 0; r < 50; ++r)
                input.insert (input.end(), pattern.begin(), pattern.end());

            const auto out = run.process ({ input, input }, 64);
            const auto k = ceilingGain (ceilingDb);
            const auto g = juce::Decibels::decibelsToGain (outputDb, -100.0f);

            for (size_t i = 0; i < input.size(); ++i)
            {
                // Above the ceiling: exactly the ceiling gain. Below it only the (transparent)
                // mid/side matrix touches the sample.
                const auto clamped = juce::jlimit (-k, k, input[i]);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto y = out[(size_t) ch][i];
                    // At 0 dB output, a clamped sample must equal ±k exactly. Everything else may
                    // differ by about three parts in 10^7 of its size. For example, at -6 dB, 2.0
                    // becomes about 0.501 while 0.1 passes through.
                    if (std::abs (input[i]) > k && outputDb == 0.0f)
                        ASSERT_EQ (y, clamped) << ceilingDb << " at " << i;
                    else
                        ASSERT_NEAR (y, clamped * g, 3.0e-7f * std::abs (clamped * g)) << ceilingDb << " at " << i;
                }
            }
        }

    // A boosted post-clip matrix can lift a clamped pair above the ceiling: it is clamped again.
    EngineRun boosted (rate, 2, { { "Ceiling", -6.0f }, { "MSPostClip", 1.0f }, { "MidVolume", 6.0f },
                                  { "SideVolume", 6.0f }, { "SafeLimiterMode", 0.0f } });
    // Left peaks at 2 and right at 1 with a 2 rad offset, and both mid and side are boosted by 6
    // dB after the clip.
    const auto out = boosted.process ({ sine (4800, rate, 300.0, 2.0), sine (4800, rate, 300.0, 1.0, 2.0) }, 64);
    const auto k = ceilingGain (-6.0f);
    float peak = 0.0f;
    for (const auto& channel : out)
        for (const auto x : channel)
            peak = std::max (peak, std::abs (x));
    // Exact equality: after the boost, the peak must be clamped back to exactly k.
    EXPECT_EQ (peak, k);
}

//==============================================================================
TEST (Engine, LookaheadLimiterHoldsTheImpulseAtTheCeilingAfterExactlyItsLookahead)
{
    // Rates at which "HQ" runs the limiter without an oversampler, so the impulse stays one.
    for (const double rate : { 176400.0, 192000.0 })
    {
        // Oversampling 1 selects HQ, the safe limiter is off, and the ceiling is at -6 dB.
        EngineRun run (rate, 2, { { "Oversampling", 1.0f }, { "SafeLimiterMode", 0.0f }, { "Ceiling", -6.0f } });
        const auto latency = run.latency();
        auto input = silence (2, 8000);
        // A unit impulse on the left only, well clear of the start and the end.
        input[0][1000] = 1.0f;

        const auto out = run.process (input, 256);
        const auto k = ceilingGain (-6.0f);

        int peakAt = 0;
        for (int i = 0; i < 8000; ++i)
            if (std::abs (out[0][(size_t) i]) > std::abs (out[0][(size_t) peakAt]))
                peakAt = i;

        // The loudest output sample must be the impulse delayed by exactly the reported latency.
        EXPECT_EQ (peakAt, 1000 + latency) << rate;
        EXPECT_LE (out[0][(size_t) peakAt], k) << rate;
        // The peak must lie between 90% of k and k, so the limiter brings it down to near the
        // ceiling rather than far below it.
        EXPECT_GT (out[0][(size_t) peakAt], k * 0.9f) << rate;
    }
}

TEST (Engine, DualMonoLeavesTheQuietChannelToItself)
{
    const double rate = 48000.0;
    const auto quiet = sine (9600, rate, 300.0, 0.3);
    const auto hot = noise (9600, 2.0, 9);

    for (const bool dualMono : { true, false })
    {
        const EngineRun::Settings settings { { "Oversampling", 1.0f }, { "SafeLimiterMode", 0.0f },
                                             { "DualMono", dualMono ? 1.0f : 0.0f } };
        EngineRun withHotLeft (rate, 2, settings), withQuietLeft (rate, 2, settings);
        const auto a = withHotLeft.process ({ hot, quiet }, 512);
        // Same quiet right channel, but the left is silent, so any difference on the right comes
        // from the hot left.
        const auto b = withQuietLeft.process ({ std::vector<float> (quiet.size(), 0.0f), quiet }, 512);

        // Only the (transparent) mid/side matrix links the channels then: an ulp at most.
        float difference = 0.0f;
        for (size_t i = 0; i < quiet.size(); ++i)
            difference = std::max (difference, std::abs (a[1][i] - b[1][i]));

        // Linked, the hot left pulls the shared gain down on the right by more than 0.1. Dual mono
        // must leave the right within 1e-7 of the run with a silent left.
        if (dualMono)
            EXPECT_LT (difference, 1.0e-7f);
        else
            EXPECT_GT (difference, 0.1f);
    }
}

TEST (Engine, LookaheadOutputStaysUnderTheCeilingIncludingInterSamplePeaks)
{
    // Independent 16x meter; sines near a quarter of the rate at several phases and a hot 997 Hz.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int choice : { 1, 2 })
            for (const float ceilingDb : { 0.0f, -6.0f })
            {
                std::vector<std::pair<double, double>> tones;   // frequency, phase
                for (const double phase : { 0.0, 0.4, 0.785398, 1.3 })
                    tones.push_back ({ rate / 4.0 - 13.7, phase });
                tones.push_back ({ 997.0, 0.0 });

                for (const auto& [frequency, phase] : tones)
                {
                    // Amplitude 4 is about +12 dB over full scale; the near-quarter-rate tones use
                    // 1.
                    const auto amplitude = frequency < 2000.0 ? 4.0 : 1.0;   // 997 Hz driven 12 dB hot
                    const auto input = sine (10000, rate, frequency, amplitude, phase);
                    EngineRun run (rate, 2, { { "Oversampling", (float) choice }, { "SafeLimiterMode", 0.0f },
                                              { "Ceiling", ceilingDb } });
                    const auto out = run.process ({ input, input }, 512);
                    const auto k = ceilingGain (ceilingDb);

                    float samplePeak = 0.0f;
                    for (const auto x : out[0])
                        samplePeak = std::max (samplePeak, std::abs (x));
                    EXPECT_LE (samplePeak, k);

                    // The meter skips the first 2000 samples after the latency so the limiter has
                    // settled, and measures 6000 samples; 0.1 dB of error is allowed.
                    const auto truePeak = TruePeakMeter::measure (out[0], (size_t) run.latency() + 2000, (size_t) run.latency() + 8000);
                    EXPECT_LE (TruePeakMeter::toDb (truePeak), ceilingDb + 0.1)
                        << rate << " " << kChoiceNames[choice] << " f " << frequency << " phase " << phase;
                }
            }
}

TEST (Engine, LookaheadLimiterSeesThePostClipImage)
{
    // A sine under the ceiling that the post-clip matrix lifts 6 dB over it: the limiter must
    // estimate after the matrix and turn it down smoothly, not leave it to the sample clamp.
    const double rate = 48000.0;
    // 0.45 is about -6.9 dBFS, under the -6 dB ceiling (about 0.501), until the matrix boosts it.
    const auto input = sine (9600, rate, 1000.0, 0.45);
    EngineRun run (rate, 2, { { "Oversampling", 1.0f }, { "Ceiling", -6.0f }, { "MSPostClip", 1.0f },
                              { "MidVolume", 6.0f }, { "SafeLimiterMode", 0.0f } });
    const auto out = run.process ({ input, input }, 480);

    // The limiter must report at least 4 dB of gain reduction on channel 0, which shows that it
    // reacts to the boosted signal.
    EXPECT_LT (run.harness->getGainReductionDb (0), -4.0f);
    // Measured from 4000 samples after the latency to 1000 before the end. The true peak must land
    // within 0.1 dB of -6, neither over it nor far under it.
    const auto truePeak = TruePeakMeter::measure (out[0], (size_t) run.latency() + 4000, out[0].size() - 1000);
    EXPECT_LE (TruePeakMeter::toDb (truePeak), -6.0 + 0.1);
    EXPECT_GT (TruePeakMeter::toDb (truePeak), -6.0 - 0.1);
}

//==============================================================================
TEST (Engine, TransportStartAfterStopClearsTheDspState)
{
    const double rate = 48000.0;
    EngineRun run (rate, 2, { { "Oversampling", 1.0f } });
    run.harness.playHead.mode = TestPlayHead::Mode::playing;
    run.process ({ sine (4096, rate, 200.0, 0.9), sine (4096, rate, 200.0, 0.9) }, 512);

    // Still playing: the look-ahead ring hands its tail out.
    EngineRun continuing (rate, 2, { { "Oversampling", 1.0f } });
    continuing.harness.playHead.mode = TestPlayHead::Mode::playing;
    continuing.process ({ sine (4096, rate, 200.0, 0.9), sine (4096, rate, 200.0, 0.9) }, 512);
    // Without a stop, the silence after the sine still carries output, so the zeros checked below
    // cannot be put down to silent input alone.
    const auto tail = continuing.process (silence (2, 512), 512);
    EXPECT_GT (std::abs (tail[0][10]), 0.01f);

    run.harness.playHead.mode = TestPlayHead::Mode::stopped;
    // A one-sample block while stopped lets the processor see the stop; the test expects transport
    // state 1 here and 2 after the restart.
    run.process (silence (2, 1), 1);
    EXPECT_EQ (run.harness->getTransportState(), 1);
    run.harness.playHead.mode = TestPlayHead::Mode::playing;
    const auto restarted = run.process (silence (2, 512), 512);
    EXPECT_EQ (run.harness->getTransportState(), 2);
    for (const auto x : restarted[0])
        ASSERT_EQ (x, 0.0f);
}

TEST (Engine, HostRateZeroIsTakenAs44100AndMonoMetersMatch)
{
    // Both runs use HQ; one gets a host rate of 0, the other 44.1 kHz.
    EngineRun atZero (0.0, 1, { { "Oversampling", 1.0f } });
    EngineRun at44 (44100.0, 1, { { "Oversampling", 1.0f } });
    EXPECT_EQ (atZero.latency(), at44.latency());
    EXPECT_GT (atZero.latency(), 0);

    auto input = noise (4096, 3.0, 4);
    const auto a = atZero.process ({ input }, 512);
    const auto b = at44.process ({ input }, 512);
    // Exact equality of the outputs, besides the equal latency above.
    EXPECT_EQ (a, b);

    auto& p = *atZero.harness;
    // A mono run must report the same value on meter channel 1 as on channel 0.
    EXPECT_EQ (p.getOutputPeakDb (0), p.getOutputPeakDb (1));
    EXPECT_EQ (p.getGainReductionDb (0), p.getGainReductionDb (1));
    // Noise of ±3 must cause more than 1 dB of reduction and a peak above -12 dB, so the equal
    // meters are not both just idle.
    EXPECT_LT (p.getGainReductionDb (0), -1.0f);
    EXPECT_GT (p.getOutputPeakDb (0), -12.0f);
}

//==============================================================================
namespace
{
// The detectors' own model, to find the sample at which a stuck output must be caught.
int expectedFiringSample (const std::vector<float>& processed, const std::vector<float>& dry, double rate)
{
    // a is a 40 ms one-pole coefficient and b a 12 ms one. The limit at 48 kHz is max(1024, 24000)
    // = 24000 samples; at 1000 Hz it would be max(1024, 500) = 1024.
    const float a = (float) std::exp (-1.0 / (0.040 * rate)), b = (float) std::exp (-1.0 / (0.012 * rate));
    const int limit = std::max (1024, (int) std::lround (0.5 * rate));
    // Each quantity is tracked for the processed signal and for the dry one: the mean (mp, md),
    // the mean deviation from it (dp, dd), and the mean sample-to-sample change (cp, cd). pp and
    // pd hold the previous samples.
    float mp = 0, md = 0, dp = 0, dd = 0, cp = 0, cd = 0, pp = 0, pd = 0;
    for (int i = 0, run = 0; i < (int) processed.size(); ++i)
    {
        const float p = processed[(size_t) i], q = dry[(size_t) i];
        mp = a * mp + (1 - a) * p;
        md = a * md + (1 - a) * q;
        dp = b * dp + (1 - b) * std::abs (p - mp);
        dd = b * dd + (1 - b) * std::abs (q - md);
        cp = b * cp + (1 - b) * std::abs (p - pp);
        cd = b * cd + (1 - b) * std::abs (q - pd);
        pp = p;
        pd = q;
        // stuck means a processed mean above 0.05 with tiny deviation and change. still means the
        // dry signal is steady but not silent. differs means the mean or the dry movement sets the
        // two apart.
        const bool stuck = std::abs (mp) > 0.05f && dp < 0.0015f && cp < 0.0015f;
        const bool still = (std::abs (md) > 1e-5f || dd > 1e-5f || cd > 1e-5f) && dd < 0.0015f && cd < 0.0015f;
        const bool differs = std::abs (mp - md) > 0.02f || dd > 0.003f || cd > 0.003f;
        // The count rises only while all three agree, capped at the limit, and any miss resets it
        // to 0. The first sample where it reaches the limit is returned; -1 means it never fires.
        run = (stuck && ! still && differs) ? std::min (run + 1, limit) : 0;
        if (run >= limit)
            return i;
    }
    return -1;
}

struct StuckOutput
{
    static constexpr double rate = 48000.0;
    std::vector<float> dry = [] {
        // Two seconds, long enough to outlast the 0.5 s count at 48 kHz.
        auto v = noise ((int) rate * 2, 0.02, 21);
        for (auto& x : v)
            x += 0.5f;
        return v;
    }();
    float ceiling = ceilingGain (-12.0f);   // the clamp holds the output at this, below the DC
};
} // namespace

TEST (Engine, DcWatchdogClearsAStuckOutputOnTheExpectedSample)
{
    StuckOutput stuck;
    // The model takes the processed output to be held exactly at the ceiling, which is what the
    // clamp produces for this input.
    const auto fire = expectedFiringSample (std::vector<float> (stuck.dry.size(), stuck.ceiling), stuck.dry, stuck.rate);
    ASSERT_GT (fire, 0);

    EngineRun run (stuck.rate, 1, { { "Ceiling", -12.0f } });
    // One sample per block.
    const auto out = run.process ({ stuck.dry }, 1);

    // Every sample up to and including the firing sample stays at the ceiling, so the watchdog
    // fires neither early nor late.
    for (int i = 0; i <= fire; ++i)
        ASSERT_EQ (out[0][(size_t) i], stuck.ceiling) << i;
    EXPECT_LT (out[0][(size_t) fire + 1], stuck.ceiling * 0.05f);   // muted, then fading back in
    // By the end the fade-in is over and the output is held at the ceiling again.
    EXPECT_EQ (out[0].back(), stuck.ceiling);
}

TEST (Engine, DcWatchdogLeavesExplainedOrExcusedOutputAlone)
{
    // Each case would show a recovery as a muted stretch; the output must instead stay as expected.
    StuckOutput stuck;
    const auto length = (int) stuck.dry.size();
    const auto dc = std::vector<float> ((size_t) length, 0.5f);
    // A 0.5 Hz sine of 0.8, under the 0 dB ceiling.
    const auto lfo = sine (length, stuck.rate, 0.5, 0.8);
    const auto held = std::vector<float> ((size_t) length, stuck.ceiling);

    struct Case { const char* what; const std::vector<float>& input; float ceilingDb; bool offline; float bypass;
                  const std::vector<float>& expected; };
    // In the model, pure DC counts as still, so it never fires. The LFO passes through unchanged,
    // so the processed output does not differ from the dry. Offline rendering and bypass are
    // excused by the engine itself.
    const Case cases[] = {
        { "DC through Hard", dc, -12.0f, false, 0.0f, held },
        { "slow LFO under the ceiling", lfo, 0.0f, false, 0.0f, lfo },
        { "offline rendering", stuck.dry, -12.0f, true, 0.0f, held },
        { "Bypass on", stuck.dry, -12.0f, false, 1.0f, stuck.dry },
    };

    for (const auto& c : cases)
    {
        // Mono, so each case's expected output can be compared exactly.
        EngineRun run (stuck.rate, 1, { { "Ceiling", c.ceilingDb }, { "Bypass", c.bypass } });
        run.harness->setNonRealtime (c.offline);
        const auto out = run.process ({ c.input }, 256);
        EXPECT_EQ (out[0], c.expected) << c.what;
    }
}

//==============================================================================
TEST (Engine, MidSideAtZeroDecibelsLeavesLeftAndRightUnchangedInBothPlacements)
{
    // "ZERO", and "HQ" at a rate where it runs the look-ahead limiter at the base rate.
    const auto left = sine (4000, 48000.0, 300.0, 0.7), right = noise (4000, 0.6, 3);

    // ZERO has no latency; HQ at 192 kHz does, and the comparison below is shifted by it.
    for (const auto& [choice, rate] : { std::pair { 0, 48000.0 }, std::pair { 1, 192000.0 } })
        for (const float placement : { 0.0f, 1.0f })
        {
            EngineRun run (rate, 2, { { "Oversampling", (float) choice }, { "MSPostClip", placement },
                                      { "SafeLimiterMode", 0.0f } });
            const auto latency = run.latency();
            const auto out = run.process ({ left, right }, 256);

            for (int i = latency; i < 4000; ++i)
            {
                // The output may differ from the input by two float epsilons relative to the
                // input, plus 1e-12 so that zeros pass.
                ASSERT_LE (std::abs (out[0][(size_t) i] - left[(size_t) (i - latency)]),
                           2.0f * std::numeric_limits<float>::epsilon() * std::abs (left[(size_t) (i - latency)]) + 1.0e-12f)
                    << choice << placement << " at " << i;
                ASSERT_LE (std::abs (out[1][(size_t) i] - right[(size_t) (i - latency)]),
                           2.0f * std::numeric_limits<float>::epsilon() * std::abs (right[(size_t) (i - latency)]) + 1.0e-12f)
                    << choice << placement << " at " << i;
            }
        }
}

TEST (Engine, SideOffMakesTheKernelInputOrTheOutputMono)
{
    const double rate = 48000.0;
    const auto left = noise (4000, 2.0, 5), right = sine (4000, rate, 500.0, 1.5);

    for (const float placement : { 0.0f, 1.0f })
    {
        // Side at -61 dB is side off here: in both placements, left and right must then come out
        // bit-identical.
        EngineRun run (rate, 2, { { "SideVolume", -61.0f }, { "MSPostClip", placement }, { "Drive", 50.0f },
                                  { "Ceiling", -6.0f } });
        const auto out = run.process ({ left, right }, 256);
        EXPECT_EQ (out[0], out[1]) << placement;
    }

    // Which side of the clipper the matrix sits on: a hot left and a silent right, side off.
    // Before clipping the kernel gets half the left on both sides and clips that at the
    // ceiling; after clipping the clipped left is halved, so the output peaks at half the ceiling.
    const auto hot = sine (4000, rate, 200.0, 1.5);
    const auto k = ceilingGain (-6.0f);
    for (const float placement : { 0.0f, 1.0f })
    {
        EngineRun run (rate, 2, { { "SideVolume", -61.0f }, { "MSPostClip", placement }, { "Ceiling", -6.0f },
                                  { "SafeLimiterMode", 0.0f } });
        const auto out = run.process ({ hot, std::vector<float> (hot.size(), 0.0f) }, 256);
        float peak = 0.0f;
        for (const auto x : out[0])
            peak = std::max (peak, std::abs (x));
        // Pre-clip placement (0) expects the peak at k; post-clip placement (1) expects half of
        // it.
        EXPECT_NEAR (peak, placement == 0.0f ? k : 0.5f * k, 1.0e-4f) << placement;
    }
}

TEST (Engine, OutputFiltersSwitchOffAtTheEndsOfTheirRanges)
{
    // Mono skips the mid/side matrix, so with everything neutral the output is the input.
    const double rate = 44100.0;
    const auto input = noise (6000, 0.5, 8);
    // Each case lists both cutoffs and whether the output must change. The high-pass switches on
    // between 4.9 and 5 Hz, and the low-pass between 19845 and 19000 Hz at this rate.
    const struct { float hpf, lpf; bool changes; } cases[] = {
        { 0.0f, 20000.0f, false }, { 4.9f, 20000.0f, false }, { 5.0f, 20000.0f, true },
        { 0.0f, 19845.0f, false }, { 0.0f, 19000.0f, true },  { 600.0f, 20000.0f, true },
    };

    for (const auto& c : cases)
    {
        EngineRun run (rate, 1, { { "OutputHPF", c.hpf }, { "OutputLPF", c.lpf }, { "SafeLimiterMode", 0.0f } });
        const auto out = run.process ({ input }, 512);
        // Compared exactly, so even the smallest change counts as the filter being on.
        EXPECT_EQ (out[0] != input, c.changes) << c.hpf << " " << c.lpf;
    }

    // Above 500 Hz the high-pass holds at 500 Hz.
    EngineRun at500 (rate, 1, { { "OutputHPF", 500.0f } }), above (rate, 1, { { "OutputHPF", 600.0f } });
    // Both runs must be bit-identical, so 600 Hz behaves exactly as 500 Hz.
    EXPECT_EQ (at500.process ({ input }, 512), above.process ({ input }, 512));
}

TEST (Engine, MidSidePlacementToggleBlendsWithoutAStep)
{
    // Clipping makes the two placements differ by far more than the signal moves per sample,
    // so an abrupt switch would show as a step. Gains near 0 dB keep the blend's own
    // compounding of the two partial matrices (a fraction of (g - 1)^2) negligible.
    const double rate = 48000.0;
    // 2400 is a multiple of the 480-sample blocks, so the toggle lands on a block boundary.
    const int length = 9600, toggleAt = 2400, window = 2000;
    const Signal input { sine (length, rate, 150.0, 1.6), sine (length, rate, 90.0, 1.2, 0.5) };
    const EngineRun::Settings settings { { "SideVolume", 1.0f }, { "MidVolume", -1.0f }, { "Ceiling", -3.0f },
                                         { "SafeLimiterMode", 0.0f } };

    // Setting the placement and then preparing again puts it in effect from the first sample, with
    // no blend, giving a steady reference for each placement.
    auto steady = [&] (float placement)
    {
        EngineRun run (rate, 2, settings);
        run.set ("MSPostClip", placement);
        run.harness.prepare (rate, 512, 2);
        return run.process (input, 480);
    };

    const auto pre = steady (0.0f), post = steady (1.0f);

    EngineRun toggled (rate, 2, settings);
    auto before = toggled.process ({ std::vector<float> (input[0].begin(), input[0].begin() + toggleAt),
                                     std::vector<float> (input[1].begin(), input[1].begin() + toggleAt) }, 480);
    toggled.set ("MSPostClip", 1.0f);
    auto after = toggled.process ({ std::vector<float> (input[0].begin() + toggleAt, input[0].end()),
                                    std::vector<float> (input[1].begin() + toggleAt, input[1].end()) }, 480);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto out = before[(size_t) ch];
        out.insert (out.end(), after[(size_t) ch].begin(), after[(size_t) ch].end());

        // The largest step either steady output takes by itself within the window.
        const auto allowed = std::max (largestStep (pre[(size_t) ch], toggleAt, toggleAt + window),
                                       largestStep (post[(size_t) ch], toggleAt, toggleAt + window));
        float jump = 0.0f;
        for (int i = toggleAt; i < toggleAt + window; ++i)
            jump = std::max (jump, std::abs (pre[(size_t) ch][(size_t) i] - post[(size_t) ch][(size_t) i]));

        // The placements must differ by more than twice the natural step, or the smoothness check
        // below would prove nothing.
        ASSERT_GT (jump, 2.0f * allowed) << ch;
        // One sample before the toggle is included, so the step across it counts; 1% of slack is
        // allowed.
        EXPECT_LE (largestStep (out, toggleAt - 1, toggleAt + window), allowed * 1.01f) << ch;
        // After the window the blend has finished, and the toggled run must match the steady
        // post-clip run exactly.
        EXPECT_EQ (out[(size_t) toggleAt + (size_t) window], post[(size_t) ch][(size_t) toggleAt + (size_t) window]) << ch;
    }
}
