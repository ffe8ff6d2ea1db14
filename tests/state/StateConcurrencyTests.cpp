#include <gtest/gtest.h>

#include "tests/state/StateTestSupport.h"

#include <random>
#include <thread>

using namespace trovanello::test;

// Host automation, A/B operations and host state calls at the same time, as a host with an
// open window does: nothing may deadlock, and once quiet the marks must be right.
TEST (StateConcurrency, AutomationSlotsAndHostStateTogether)
{
    ProcessorHarness harness;
    auto& p = *harness;
    harness.prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> automationWrites { 0 }, stateRoundTrips { 0 };

    std::thread automation ([&] {
        std::mt19937 rng (1);
        std::uniform_int_distribution<size_t> which (0, TrackedParameterIds.size() - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        while (! stop.load())
        {
            if (auto* parameter = p.valueTreeState.getParameter (TrackedParameterIds[which (rng)]))
                parameter->setValueNotifyingHost (value (rng));

            ++automationWrites;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread hostState ([&] {
        juce::MemoryBlock saved;

        while (! stop.load())
        {
            p.getStateInformation (saved);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateRoundTrips;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 10000;
    int operations = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        switch (operations++ % 4)
        {
            case 0: p.comparison().switchToSlotB (); break;
            case 1: p.comparison().copySlot (1, 0); break;
            case 2: p.comparison().switchToSlotA (); break;
            default: p.comparison().copySlot (0, 1); break;
        }

        pumpMessages (2);
    }

    stop = true;
    automation.join();
    hostState.join();

    EXPECT_GT (automationWrites.load(), 100);
    EXPECT_GT (stateRoundTrips.load(), 100);

    // Once quiet, the poll brings both marks in line with the values; wait for it, however busy
    // the machine.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return marksFollowValues (p); }, 60000));

    for (int slot : { 0, 1 })
    {
        EXPECT_EQ (p.comparison().getSlotDirtyMask (slot), maskTheValuesCallFor (p, slot)) << "slot " << slot;
        EXPECT_EQ (p.comparison().isSlotDirty (slot), maskTheValuesCallFor (p, slot) != 0) << "slot " << slot;
    }

    EXPECT_FALSE (p.comparison().isEditHoldActive ());
}
