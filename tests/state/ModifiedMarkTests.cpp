#include <gtest/gtest.h>

#include "tests/state/StateTestSupport.h"

using namespace trovanello::test;

// The modified mark ("*") is derived from the values: after every slot operation each slot's
// mask names exactly the parameters whose values differ from its baseline, whatever mask the
// source of the values carried.
namespace
{
constexpr int ceilingBit = 1, driveBit = 3;

struct MarkFixture : public ::testing::Test
{
    ProcessorHarness harness;
    TrovanelloAudioProcessor& p = *harness;
    ComparisonState& comparison = p.comparison();

    MarkFixture()
    {
        comparison.declineDefaultPreset();
        writePreset (p, "Factory/Default.kov", defaultPresetText());
    }

    juce::uint32 maskTheValuesCallFor (int slot) { return trovanello::test::maskTheValuesCallFor (p, slot); }

    // Both marks follow the values right after the operation, and still after the poll's recompute.
    void expectMarksFollowValues (const char* step)
    {
        SCOPED_TRACE (step);

        // The parked slot's mark follows a "Bypass" change only at the next poll.
        const auto active = comparison.activeSlot();
        EXPECT_EQ (comparison.getSlotDirtyMask (active), maskTheValuesCallFor (active)) << "the active slot at once";
        EXPECT_EQ (comparison.isSlotDirty (active), maskTheValuesCallFor (active) != 0);

        // What the poll runs once things are quiet.
        comparison.recomputeActiveSlotDirtyMask();

        for (int slot : { 0, 1 })
            EXPECT_EQ (comparison.getSlotDirtyMask (slot), maskTheValuesCallFor (slot)) << "slot " << slot << " after the poll";
    }
};
} // namespace

TEST_F (MarkFixture, CopyMarksTheTargetByItsValuesAndEditingBackClearsIt)
{
    harness.setParameter ("Ceiling", -6.0f);
    harness.setParameter ("Drive", 40.0f);
    ASSERT_EQ (comparison.getSlotDirtyMask (0), (1u << ceilingBit) | (1u << driveBit));

    ASSERT_TRUE (comparison.copySlot (0, 1));
    expectMarksFollowValues ("A copied onto B");
    EXPECT_EQ (comparison.getSlotDirtyMask (1), (1u << ceilingBit) | (1u << driveBit));

    // B's values equal the live ones, so the switch changes no parameter.
    comparison.switchToSlotB();
    expectMarksFollowValues ("switched to the copy");

    harness.setParameter ("Drive", 0.0f);
    expectMarksFollowValues ("Drive back on B");
    EXPECT_EQ (comparison.getSlotDirtyMask (1), 1u << ceilingBit) << "Ceiling still differs: the mark stays";

    harness.setParameter ("Ceiling", 0.0f);
    expectMarksFollowValues ("Ceiling back on B");
    EXPECT_FALSE (comparison.isSlotDirty (1));

    // Copying the clean B over the dirty A, which is parked.
    ASSERT_TRUE (comparison.copySlot (1, 0));
    expectMarksFollowValues ("B copied onto A");
    EXPECT_FALSE (comparison.isSlotDirty (0));
}

TEST_F (MarkFixture, PasteMarksTheSlotByItsValues)
{
    // What the state menu's copy and paste hand over: the block, the key and the baseline.
    harness.setParameter ("Drive", 40.0f);
    juce::MemoryBlock block;
    ASSERT_TRUE (comparison.getSlotState (0, block));
    const auto baseline = comparison.getSlotBaselineValues (0);

    // Into the parked slot, then into the active one over other edits.
    ASSERT_TRUE (comparison.storeSlotState (1, block));
    comparison.setSlotPresetAndBaseline (1, "Factory/Default", true, baseline);
    expectMarksFollowValues ("pasted into B");
    EXPECT_EQ (comparison.getSlotDirtyMask (1), 1u << driveBit);

    harness.setParameter ("Drive", 0.0f);
    harness.setParameter ("Ceiling", -3.0f);
    auto cleanBaseline = baseline;
    cleanBaseline[driveBit] = 0.4f;
    ASSERT_TRUE (comparison.storeSlotState (0, block));
    comparison.setSlotPresetAndBaseline (0, "Factory/Default", true, cleanBaseline);
    expectMarksFollowValues ("pasted into A with a baseline of its own values");
    EXPECT_FALSE (comparison.isSlotDirty (0));

    harness.setParameter ("Drive", 10.0f);
    expectMarksFollowValues ("edited after the paste");
    harness.setParameter ("Drive", 40.0f);
    expectMarksFollowValues ("edited back");
    EXPECT_FALSE (comparison.isSlotDirty (0));
}

TEST_F (MarkFixture, ResetOfEitherSlotIsCleanAndTheParkedResetLeavesTheLiveParametersAlone)
{
    comparison.switchToSlotB();
    harness.setParameter ("Drive", 50.0f);
    comparison.switchToSlotA();
    harness.setParameter ("Ceiling", -4.0f);
    harness.setParameter ("Bypass", 1.0f);
    expectMarksFollowValues ("both slots edited");

    // The parked slot is reset without the live parameters moving on the way: the host hears of
    // no change and the processing side sees none.
    HostNotifications host;
    BypassListener bypassMoves (p.valueTreeState);
    p.addListener (&host);
    const auto live = liveTreeText (p);
    ASSERT_TRUE (comparison.loadDefaultPresetIntoSlot (1));
    p.removeListener (&host);
    EXPECT_EQ (liveTreeText (p), live);
    EXPECT_TRUE (host.parameterChanges.empty()) << "the host saw " << host.parameterChanges.size() << " parameters move";
    EXPECT_EQ (bypassMoves.changes.load(), 0);
    expectMarksFollowValues ("parked B reset");
    EXPECT_FALSE (comparison.isSlotDirty (1));
    EXPECT_FLOAT_EQ (valueInBlock (comparison.getStoredSlotState (1), "Drive"), 0.0f);

    ASSERT_TRUE (comparison.loadDefaultPresetIntoSlot (0));
    expectMarksFollowValues ("active A reset");
    EXPECT_FALSE (comparison.isSlotDirty (0));
    EXPECT_EQ (harness.plainValue ("Bypass"), 1.0f);
    EXPECT_EQ (harness.plainValue ("Ceiling"), 0.0f);

    // Switching to the reset B: its baseline holds the live "Bypass" too.
    comparison.switchToSlotB();
    expectMarksFollowValues ("switched to the reset B");
    EXPECT_FALSE (comparison.isSlotDirty (1));
}

TEST_F (MarkFixture, PresetLoadIsCleanAndTheMarkFollowsEdits)
{
    writePreset (p, "User/Seq.kov", defaultPresetTextWith ({ { "Ceiling", "-2.0" }, { "ClipMode", "3" } }));
    harness.setParameter ("Drive", 60.0f);

    ASSERT_TRUE (comparison.loadPresetIntoActiveSlot ("User/Seq").loaded);
    expectMarksFollowValues ("loaded");
    EXPECT_FALSE (comparison.isSlotDirty (0));

    harness.setParameter ("Ceiling", -5.0f);
    expectMarksFollowValues ("edited");
    EXPECT_EQ (comparison.getSlotDirtyMask (0), 1u << ceilingBit);
    harness.setParameter ("Ceiling", -2.0f);
    expectMarksFollowValues ("edited back");
    EXPECT_FALSE (comparison.isSlotDirty (0));
}

// A saved mark that disagrees with the values saved beside it (taken at another moment, or
// edited by hand) gives way to the values, and editing back then clears the mark.
TEST_F (MarkFixture, RestoredMarksFollowTheValuesNotTheSavedMasks)
{
    harness.setParameter ("Ceiling", -6.0f);
    comparison.switchToSlotB();
    harness.setParameter ("Drive", 30.0f);
    comparison.switchToSlotA();
    const auto saved = saveState (p);

    struct Case { const char* name; const char* maskA; const char* maskB; };
    const Case cases[] = {
        { "saved as clean", "0", "0" },
        { "saved naming the wrong parameters", "8", "2" },
        { "saved as dirty without a mask", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);

        for (const auto& [letter, mask] : { std::pair { "A", c.maskA }, std::pair { "B", c.maskB } })
        {
            if (mask == nullptr)
            {
                xml->removeAttribute (juce::String ("dirtyMask") + letter);
                xml->setAttribute (juce::String ("dirty") + letter, 1);
            }
            else
            {
                xml->setAttribute (juce::String ("dirtyMask") + letter, mask);
                xml->setAttribute (juce::String ("dirty") + letter, juce::String (mask) != "0" ? 1 : 0);
            }
        }

        ProcessorHarness other;
        auto& q = *other;
        q.comparison().declineDefaultPreset();
        restoreState (q, binaryXml (*xml));

        EXPECT_EQ (q.comparison().getSlotDirtyMask (0), 1u << ceilingBit);
        EXPECT_EQ (q.comparison().getSlotDirtyMask (1), 1u << driveBit);
        pumpMessagesUntil ([&] { return ! q.comparison().isEditHoldActive(); });

        other.setParameter ("Ceiling", 0.0f);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return q.comparison().getSlotDirtyMask (0) == 0; }));
        EXPECT_FALSE (q.comparison().isSlotDirty (0));

        q.comparison().switchToSlotB();
        other.setParameter ("Drive", 0.0f);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return q.comparison().getSlotDirtyMask (1) == 0; }));
        EXPECT_FALSE (q.comparison().isSlotDirty (1));
    }

    // What the state says of the marks is measured from the very values saved beside them.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("dirtyMaskA"), 1 << ceilingBit);
    EXPECT_EQ (xml->getIntAttribute ("dirtyMaskB"), 1 << driveBit);
    EXPECT_EQ (xml->getIntAttribute ("dirtyB"), 1);
}
