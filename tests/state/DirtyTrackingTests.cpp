#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "tests/processor/AllocationCounter.h"

#include <thread>
#include "support/TestFiles.h"

using trovanello::test::ProcessorHarness;
using trovanello::test::pumpMessages;

namespace
{
constexpr juce::uint32 bitOf (int trackedIndex) { return 1u << trackedIndex; }
constexpr int inputBit = 0, driveBit = 3, bypassBit = 13;

// Lets the processor's 16 ms poll run at least once.
void letPollRun()
{
    pumpMessages (60);
}
} // namespace

TEST (DirtyTracking, ProcessorCreatesThePresetFolders)
{
    ProcessorHarness harness;
    const auto presets = trovanello::test::testHome().getChildFile (".config/kovRIX/TROVANELLO/Presets");
    EXPECT_TRUE (presets.getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (presets.getChildFile ("User").isDirectory());
    EXPECT_EQ (harness->presetManager->getPresetsRoot(), presets);
}

TEST (DirtyTracking, ListenerMarksAndClearsTheActiveSlot)
{
    ProcessorHarness harness;
    auto& p = *harness;
    letPollRun();
    ASSERT_EQ (p.comparison().getSlotDirtyMask (0), 0u);
    ASSERT_FALSE (p.comparison().isSlotDirty (0));

    auto counter = p.getStateChangeCounter();

    // A change sets its bit and the flag at once, and the editor's counter moves.
    harness.setParameter ("Drive", 40.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), bitOf (driveBit));
    EXPECT_TRUE (p.comparison().isSlotDirty (0));
    EXPECT_GT (p.getStateChangeCounter(), counter);
    counter = p.getStateChangeCounter();

    // A second parameter adds its bit without another flag change.
    harness.setParameter ("Bypass", 1.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), bitOf (driveBit) | bitOf (bypassBit));
    EXPECT_EQ (p.getStateChangeCounter(), counter);

    // Moving both back clears the bits, then the flag, and the counter moves again.
    harness.setParameter ("Bypass", 0.0f);
    harness.setParameter ("Drive", 0.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u);
    EXPECT_FALSE (p.comparison().isSlotDirty (0));
    EXPECT_GT (p.getStateChangeCounter(), counter);

    // Drive compares in whole numbers: 0.3 still reads as the baseline.
    harness.setParameter ("Drive", 0.3f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u);

    // The inactive slot is never touched by the listener.
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0u);
    EXPECT_FALSE (p.comparison().isSlotDirty (1));
}

TEST (DirtyTracking, ListenerComparesWithTheActiveSlotsOwnBaseline)
{
    ProcessorHarness harness;
    auto& p = *harness;

    // A's baseline has "Drive" at 0, B's at 50.
    p.comparison().switchToSlotB ();
    harness.setParameter ("Drive", 50.0f);
    p.comparison().captureSlotBaseline (1);
    letPollRun();
    ASSERT_EQ (p.comparison().getSlotDirtyMask (1), 0u);

    harness.setParameter ("Drive", 0.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), bitOf (driveBit)) << "A's baseline value is a change for B";
    harness.setParameter ("Drive", 50.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0u);
    EXPECT_FALSE (p.comparison().isSlotDirty (1));
}

TEST (DirtyTracking, EditHoldDefersToTheRecompute)
{
    ProcessorHarness harness;
    auto& p = *harness;
    letPollRun();

    p.comparison().startEditHold (300);
    EXPECT_TRUE (p.comparison().isEditHoldActive ());
    harness.setParameter ("Input", 6.0f);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u) << "the hold mutes the listener";

    // The poll's recompute ignores the hold and measures against the baseline.
    letPollRun();
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), bitOf (inputBit));
    EXPECT_TRUE (p.comparison().isSlotDirty (0));

    p.comparison().clearEditHold ();
    EXPECT_FALSE (p.comparison().isEditHoldActive ());

    // Without a request the poll leaves masks alone even when they disagree with the values.
    p.comparison().setSlotDirtyMask (0, 0);
    letPollRun();
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u);
}

TEST (DirtyTracking, BaselineCaptureAndSlotClamping)
{
    ProcessorHarness harness;
    auto& p = *harness;

    harness.setParameter ("Ceiling", -6.0f);
    harness.setParameter ("ClipMode", 2.0f);
    ASSERT_TRUE (p.comparison().isSlotDirty (0));

    p.comparison().captureSlotBaseline (-1); // slot A
    EXPECT_FALSE (p.comparison().isSlotDirty (0));
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u);
    EXPECT_FALSE (p.comparison().isEditHoldActive ());

    const auto snapshot = p.comparison().getSlotBaselineSnapshot (0);
    EXPECT_EQ (snapshot.getSize(), kBaselineSnapshotBytes);
    const auto values = p.comparison().getSlotBaselineValues (0);
    EXPECT_EQ (values[1], harness.parameter ("Ceiling").getValue());
    EXPECT_EQ (values[4], harness.parameter ("ClipMode").getValue());

    // Slot 5 acts on B.
    p.comparison().setSlotDirtyMask (5, 0x5);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0x5u);
    EXPECT_TRUE (p.comparison().isSlotDirty (1));
    p.comparison().setSlotDirtyMask (1, 0);

    // An empty snapshot removes the baseline; the lenient reader then leaves zeros.
    p.comparison().setSlotBaselineSnapshot (1, {});
    EXPECT_FALSE (p.comparison().slotHasBaseline (1));
    EXPECT_EQ (p.comparison().getSlotBaselineValues (1)[13], 0.0f);
    EXPECT_TRUE (p.comparison().slotHasBaseline (0));

    EXPECT_EQ (p.comparison().findTrackedParameterIndex ("Bypass"), 13);
    EXPECT_EQ (p.comparison().findTrackedParameterIndex ("bypass"), -1);
    EXPECT_EQ (p.comparison().findTrackedParameterIndex ("Clipper"), -1);
}

// Host automation reaches the listener on the audio thread.
TEST (DirtyTracking, ListenerNeitherAllocatesNorLocks)
{
    ProcessorHarness harness;
    auto& p = *harness;
    harness.setParameter ("Drive", 40.0f);
    const juce::String drive ("Drive"), untracked ("NotAParameter");

    // The state lock held by another thread (a slot switch, a host state call) must not make
    // the listener wait: were it taken, this test would hang until its timeout.
    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock stateBusy (p.comparison().getStateLock());
        held = true;
        while (! release.load()) std::this_thread::yield();
    });
    while (! held.load()) std::this_thread::yield();

    allocation_counter::arm();
    p.parameterChanged (drive, 0.0f);
    p.parameterChanged (untracked, 0.0f);
    p.comparison().startEditHold (300);
    p.parameterChanged (drive, 0.0f);
    p.comparison().clearEditHold ();
    const auto allocations = allocation_counter::disarm();

    release = true;
    holder.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 1u << driveBit);
}
