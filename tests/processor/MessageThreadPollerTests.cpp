/*
 * These tests cover a poller that runs its callback on a message-thread tick only when raise() has
 * been called since the last run, and the processor's use of it for an oversampling write-back.
 * The first three tests show that many raises merge into one run, that a raise from inside the
 * callback waits for the next tick without re-entering, and that destroying a started poller drops
 * a pending request. The rest record parameter changes and gestures through a listener. They check
 * that a pending write-back never reaches the host once destruction starts, that it arrives
 * clamped inside a begin/end gesture, and that nothing changes when it is not pending.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/ProcessorTestSeam.h"

using trovanello::test::ProcessorHarness;
using trovanello::test::pumpMessages;

TEST (MessageThreadPoller, MergesRequestsRaisedBetweenTicks)
{
    int runs = 0;
    kovRIX::rt::MessageThreadPoller poller ([&runs] { ++runs; });
    poller.startTimer (16);

    // The timer runs for 60 pumps without a raise, which must produce no run.
    pumpMessages (60);
    EXPECT_EQ (runs, 0) << "no request, no run";

    for (int i = 0; i < 10; ++i)
        poller.raise();
    // Drive the tick by hand so the count does not depend on scheduling.
    poller.timerCallback();
    // The second tick finds no request left, so ten raises still give exactly one run.
    poller.timerCallback();
    EXPECT_EQ (runs, 1);

    poller.raise();
    // This time the running 16 ms timer, not a hand-driven tick, must pick up the raise.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&runs] { return runs == 2; }));
    pumpMessages (40);
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadPoller, RequestFromInsideTheCallbackRunsOnTheNextTick)
{
    int runs = 0;
    int depth = 0, maxDepth = 0;
    // The callback needs the poller, which does not exist yet while its constructor argument is
    // built, so it reaches it through this pointer, set just after construction.
    kovRIX::rt::MessageThreadPoller* self = nullptr;
    kovRIX::rt::MessageThreadPoller poller ([&] {
        ++runs;
        maxDepth = std::max (maxDepth, ++depth);
        if (runs == 1)
            self->raise();
        --depth;
    });
    self = &poller;

    poller.raise();
    poller.timerCallback();
    EXPECT_EQ (runs, 1);
    // The raise made inside the first run is still pending after it returns, and the maxDepth of 1
    // below shows it did not re-enter the callback.
    EXPECT_TRUE (poller.isRequested());
    poller.timerCallback();
    EXPECT_EQ (runs, 2);
    EXPECT_EQ (maxDepth, 1);
    poller.timerCallback();
    // A third tick has no request and runs nothing.
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadPoller, NoRunAfterStop)
{
    int runs = 0;
    auto poller = std::make_unique<kovRIX::rt::MessageThreadPoller> ([&runs] { ++runs; });
    poller->startTimer (16);
    poller->raise();
    // The poller is destroyed with its timer started and a request pending, and no run may follow.
    poller.reset();
    pumpMessages (60);
    EXPECT_EQ (runs, 0);
}

namespace
{
// Logs each parameter change, gesture begin and gesture end as a string, in the order the
// processor reports them.
struct GestureRecorder : juce::AudioProcessorListener
{
    juce::StringArray events;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("change " + juce::String (index) + " " + juce::String (value));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
};
} // namespace

TEST (ProcessorPoll, NoCallbackAfterTheDestructorsFirstStep)
{
    // The audio thread may raise the flag a moment before the host destroys the instance: a
    // pending write-back must then never reach the host, neither during the destruction nor from
    // a tick afterwards. The recorder outlives every processor it listens to.
    GestureRecorder recorder;
    // Each round arms a write-back and a state refresh, then destroys the processor at once and
    // pumps the message loop.
    for (int i = 0; i < 5; ++i)
    {
        auto processor = std::make_unique<TrovanelloAudioProcessor>();
        processor->addListener (&recorder);
        ProcessorTestSeam::writeBackIndex (*processor) = 2;
        ProcessorTestSeam::writeBackPending (*processor) = true;
        processor->comparison().requestStateRefresh();
        processor.reset();
        pumpMessages (40);
    }
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");

    // The same pending write-back does reach the host when the instance lives on to the next tick.
    auto processor = std::make_unique<TrovanelloAudioProcessor>();
    processor->addListener (&recorder);
    ProcessorTestSeam::writeBackIndex (*processor) = 2;
    ProcessorTestSeam::writeBackPending (*processor) = true;
    // Raising the poller directly lets the next tick handle the pending write-back.
    processor->messagePoller.raise();
    pumpMessages (80);
    EXPECT_FALSE (recorder.events.isEmpty());
    processor->removeListener (&recorder);
}

TEST (ProcessorPoll, OversamplingWriteBackClampsAndUsesAGesture)
{
    struct Case { int index; const char* shown; };
    // Indices 7 and -3 lie outside the choices and must end on the highest and lowest, ULTRA and
    // ZERO; 1 is in range and shows as HQ.
    const Case cases[] = { { 7, "ULTRA" }, { -3, "ZERO" }, { 1, "HQ" } };

    for (const auto& c : cases)
    {
        ProcessorHarness harness;
        GestureRecorder recorder;
        harness->addListener (&recorder);
        auto& oversampling = harness.parameter ("Oversampling");
        const auto hostIndex = oversampling.getParameterIndex();
        // The parameter is moved off every expected value first, so each case must change it, and
        // the events from this set-up are then discarded.
        oversampling.setValueNotifyingHost (0.5f);
        recorder.events.clear();

        ProcessorTestSeam::writeBackIndex (*harness) = c.index;
        ProcessorTestSeam::writeBackPending (*harness) = true;
        harness->pollMessageThread();

        // Handling the write-back clears its pending flag.
        EXPECT_FALSE (ProcessorTestSeam::writeBackPending (*harness).load());
        EXPECT_EQ (oversampling.getCurrentValueAsText(), c.shown);
        ASSERT_GE (recorder.events.size(), 2);
        // The change must come inside a gesture: begin first, end last, with the changes between
        // them.
        EXPECT_EQ (recorder.events[0], "begin " + juce::String (hostIndex));
        EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end " + juce::String (hostIndex));
        harness->removeListener (&recorder);
    }
}

TEST (ProcessorPoll, WriteBackNotPendingChangesNothing)
{
    ProcessorHarness harness;
    ProcessorTestSeam::writeBackIndex (*harness) = 2;
    harness->pollMessageThread();
    // Without the pending flag the index 2 is ignored, and the parameter keeps its initial ZERO.
    EXPECT_EQ (harness.parameter ("Oversampling").getCurrentValueAsText(), "ZERO");
}
