/*
 * Tests the processor shell around the engine through ProcessorHarness: identity, bus layouts,
 * meter and transport accessors, a millisecond comparison that survives the counter wrap,
 * parameter wiring, A/B slot capture, preparation sizing, processing guards, timer cleanup and the
 * default-preset rule. Each test builds its own harness, so no state carries over between tests.
 * ProcessorTestSeam reaches members the public interface does not show, such as the prepared flag
 * and the raw parameter pointers. The test namespace's message-pumping helpers let timer-driven
 * work run inside a test.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorTestSeam.h"
#include "support/TestFiles.h"

using trovanello::test::ProcessorHarness;

namespace
{
// Builds a layout with one input and one output bus of the given sets, the shape
// isBusesLayoutSupported is asked about below.
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorFrame, IdentityOfAFreshInstance)
{
    ProcessorHarness harness;
    EXPECT_EQ (harness->getName(), "TROVANELLO");
    EXPECT_EQ (harness->getNumPrograms(), 1);
    EXPECT_EQ (harness->getCurrentProgram(), 0);
    EXPECT_EQ (harness->getProgramName (0), "Default");
    EXPECT_FALSE (harness->acceptsMidi());
    EXPECT_FALSE (harness->producesMidi());
    EXPECT_FALSE (harness->isMidiEffect());
    EXPECT_EQ (harness->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (harness->hasEditor());
    EXPECT_EQ (harness->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (harness->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (harness->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (harness->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (harness->valueTreeState.state.getType().toString(), "TROVANELLOParams");
}

TEST (ProcessorFrame, BusLayouts)
{
    ProcessorHarness harness;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();

    // Only matching mono or stereo pairs are accepted; mismatched, disabled, surround and
    // output-less layouts are refused.
    EXPECT_TRUE (harness->isBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (harness->isBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_FALSE (harness->isBusesLayoutSupported (layoutOf (stereo, mono)));
    EXPECT_FALSE (harness->isBusesLayoutSupported (layoutOf (mono, stereo)));
    EXPECT_FALSE (harness->isBusesLayoutSupported (layoutOf (stereo, disabled)));
    EXPECT_FALSE (harness->isBusesLayoutSupported (layoutOf (disabled, stereo)));
    EXPECT_FALSE (harness->isBusesLayoutSupported (layoutOf (juce::AudioChannelSet::create5point1(),
                                                             juce::AudioChannelSet::create5point1())));
    juce::AudioProcessor::BusesLayout noOutputs;
    noOutputs.inputBuses.add (stereo);
    EXPECT_FALSE (harness->isBusesLayoutSupported (noOutputs));
}

TEST (ProcessorFrame, MeterAccessorsPickLeftForZeroAndRightOtherwise)
{
    ProcessorHarness harness;
    auto& feed = harness->meterFeed;
    // Distinct values per side show which slot each accessor reads; 5 and -1 both read the right
    // side, so any index other than 0 picks right.
    feed.outputPeakDb[0] = -12.0f;
    feed.outputPeakDb[1] = -3.0f;
    feed.gainReductionDb[0] = -1.0f;
    feed.gainReductionDb[1] = -7.0f;

    EXPECT_EQ (harness->getOutputPeakDb (0), -12.0f);
    EXPECT_EQ (harness->getOutputPeakDb (1), -3.0f);
    EXPECT_EQ (harness->getOutputPeakDb (5), -3.0f);
    EXPECT_EQ (harness->getOutputPeakDb (-1), -3.0f);
    EXPECT_EQ (harness->getGainReductionDb (0), -1.0f);
    EXPECT_EQ (harness->getGainReductionDb (5), -7.0f);
}

TEST (ProcessorFrame, FreshInstanceMeterAndTransportDefaults)
{
    ProcessorHarness harness;
    // A fresh instance reports a -100 dB peak before any audio, and gain reduction starts at 0.
    EXPECT_EQ (harness->getOutputPeakDb (0), -100.0f);
    EXPECT_EQ (harness->getGainReductionDb (1), 0.0f);
    EXPECT_EQ (harness->getTransportState(), 0);
    EXPECT_FALSE (harness->hasTransportPosition());
    EXPECT_FALSE (harness->isTransportPlaying());
    EXPECT_FALSE (harness->isDeltaListen());
}

TEST (ProcessorFrame, MillisecondCounterComparisonAcrossTheWrap)
{
    // 4294967290 is six below 2^32, so 5 lies eleven ticks after it across the wrap and counts as
    // later; the reverse order is not before, and equal times are not before each other.
    EXPECT_TRUE (TrovanelloAudioProcessor::isBeforeWrapping (4294967290u, 5u));
    EXPECT_FALSE (TrovanelloAudioProcessor::isBeforeWrapping (5u, 4294967290u));
    EXPECT_TRUE (TrovanelloAudioProcessor::isBeforeWrapping (1u, 2u));
    EXPECT_FALSE (TrovanelloAudioProcessor::isBeforeWrapping (2u, 2u));
}

TEST (ProcessorFrame, TrackedIdentifiersAndRawValuesAreWired)
{
    ProcessorHarness harness;
    for (size_t i = 0; i < TrackedParameterIds.size(); ++i)
        EXPECT_EQ (harness->comparison().findTrackedParameterIndex (TrackedParameterIds[i]), (int) i);
    // An identifier that is not tracked gives -1.
    EXPECT_EQ (harness->comparison().findTrackedParameterIndex ("drive"), -1);
    // Every raw parameter pointer must be resolved at construction.
    for (auto* raw : ProcessorTestSeam::rawParameterValues (*harness))
        EXPECT_NE (raw, nullptr);

    // setParameter takes plain values here: the raw values read back are 42.5 and 4, not
    // normalised ones.
    harness.setParameter ("Drive", 42.5f);
    harness.setParameter ("ClipMode", 4.0f);
    EXPECT_FLOAT_EQ (harness->getRawValue (RawParam::drive), 42.5f);
    EXPECT_FLOAT_EQ (harness->getRawValue (RawParam::clipMode), 4.0f);
}

TEST (ProcessorFrame, ConstructionLeavesSlotsCapturedAndClean)
{
    ProcessorHarness harness;
    auto& comparison = harness->comparison();
    EXPECT_EQ (comparison.activeSlot(), 0);
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (comparison.getSlotDirtyMask (slot), 0u);
        EXPECT_FALSE (comparison.isSlotDirty (slot));
        EXPECT_TRUE (comparison.getSlotPresetPath (slot).isEmpty());
        // Both slots already hold a captured state right after construction.
        EXPECT_GT (comparison.getStoredSlotState (slot).getSize(), 0u);
    }

    // Captured once for good: preparing later does not capture the parked slot again.
    const auto parkedB = comparison.getStoredSlotState (1);
    harness.setParameter ("Drive", 42.0f);
    // Drive was changed first, so a recapture of slot 1 during prepare would alter its stored
    // state.
    harness.prepare (48000.0, 512);
    EXPECT_EQ (comparison.getStoredSlotState (1), parkedB);
}

TEST (ProcessorFrame, PrepareSizesTheEngine)
{
    struct Case { double rate; int block; int channels; double expectedRate; int expectedBlock; };
    // Rates of zero or below fall back to 44100, block sizes below 8192 are raised to 8192 while
    // 10000 is kept, and 44100.7 is stored after a round trip through float, so the expected value
    // is cast the same way.
    const Case cases[] = {
        { 48000.0, 512, 2, 48000.0, 8192 },
        { 0.0, 256, 1, 44100.0, 8192 },
        { -1.0, 10000, 2, 44100.0, 10000 },
        { 44100.7, 64, 2, (double) (float) 44100.7, 8192 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        harness.prepare (c.rate, c.block, c.channels);
        EXPECT_TRUE (ProcessorTestSeam::isPrepared (*harness));
        EXPECT_EQ (harness->engine.getPreparedSampleRate(), c.expectedRate);
        EXPECT_EQ (harness->engine.getPreparedBlockSize(), c.expectedBlock);
        EXPECT_EQ (harness->engine.getPreparedChannels(), c.channels);
        EXPECT_EQ (harness->engine.getDryBuffer().getNumChannels(), c.channels);
        EXPECT_EQ (harness->engine.getDryBuffer().getNumSamples(), c.expectedBlock);
        EXPECT_EQ ((int) harness->engine.getControls().drive.size(), c.expectedBlock);
        EXPECT_EQ (harness->getMeterFeed().getOutputChannels(), c.channels);
        // Releasing resources clears the prepared flag.
        harness->releaseResources();
        EXPECT_FALSE (ProcessorTestSeam::isPrepared (*harness));
    }
}

TEST (ProcessorFrame, GuardsLeaveUnpreparedAndMismatchedBlocksUntouched)
{
    ProcessorHarness harness;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 2.0f * std::sin ((float) i * 0.3f + (float) ch));
    const juce::AudioBuffer<float> original (buffer);

    const auto unchanged = [&] (const juce::AudioBuffer<float>& b) {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (b.getSample (ch, i) != original.getSample (ch, i))
                    return false;
        return true;
    };

    harness.process (buffer);
    EXPECT_TRUE (unchanged (buffer)) << "not prepared";

    // Prepared for one channel but handed two, so the channel-mismatch guard must leave the block
    // as it was.
    harness.prepare (48000.0, 64, 1);
    harness.process (buffer);
    EXPECT_TRUE (unchanged (buffer)) << "two channels against a mono preparation";
}

TEST (ProcessorFrame, ManyConstructionsWithoutPreparationReleaseEverything)
{
    for (int i = 0; i < 100; ++i)
    {
        auto processor = std::make_unique<TrovanelloAudioProcessor>();
        // Raising the poller starts a timer on each instance before it is destroyed; the pump
        // afterwards gives any timer left behind the chance to fire.
        processor->messagePoller.raise();
        EXPECT_TRUE (processor->messagePoller.isTimerRunning());
        processor.reset();
    }
    // A timer left behind by a destroyed instance would fire into freed memory here.
    trovanello::test::pumpMessages (50);
}

TEST (ProcessorFrame, CreateEditorRunsTheDefaultPresetRuleOnce)
{
    ProcessorHarness harness;
    EXPECT_FALSE (harness->comparison().isDefaultPresetHandled());
    // Creating the editor applies the default-preset rule, and editorBeingDeleted is called before
    // the editor is released.
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (harness->comparison().isDefaultPresetHandled());
    harness->editorBeingDeleted (editor.get());
}

TEST (ProcessorFrame, PrepareStartsTheDefaultPresetTimerUntilHandled)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    EXPECT_TRUE (harness->isDefaultPresetLoadScheduled());
    // Pumping messages lets the scheduled timer run the rule; once the rule is handled, the timer
    // is no longer scheduled.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return harness->comparison().isDefaultPresetHandled(); }));
    EXPECT_FALSE (harness->isDefaultPresetLoadScheduled());

    // A second prepare after the rule has run schedules nothing.
    harness.prepare (48000.0, 512);
    EXPECT_FALSE (harness->isDefaultPresetLoadScheduled());
}
