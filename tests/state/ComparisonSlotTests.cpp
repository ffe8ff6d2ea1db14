/*
 * Exercises the two-slot comparison state, mostly through a processor harness and once through a
 * bare ComparisonState. The cases cover switching slots, copying one slot onto the other, setting
 * a slot's preset key and baseline, resetting a slot to the factory default, and refusing foreign
 * or malformed slot blocks. SlotFixture builds a new harness for each test, so every TEST_F starts
 * from a fresh processor. Slot 0 is A and slot 1 is B. Bypass stays live across switches and is
 * not written into slot blocks. Dirty state is a per-slot bit mask measured against that slot's
 * own baseline, and some tests let the periodic poll run before reading it.
 */
#include <gtest/gtest.h>

#include "support/HangWatchdog.h"
#include "support/TestFiles.h"
#include "tests/state/OverlongMarkup.h"
#include "tests/state/StateTestSupport.h"
#include "support/ProcessorTestSeam.h"

using namespace trovanello::test;

namespace
{
struct SlotFixture : public ::testing::Test
{
    ProcessorHarness harness;
    // Members are initialised in declaration order, so this binds only after harness exists. The
    // reference stays valid because the harness is a member with the same lifetime.
    TrovanelloAudioProcessor& p = *harness;

    // Returns the value in the units setParameter takes, so a Drive set to 30 reads back as 30.
    float live (const char* id) const { return harness.plainValue (id); }

    // A false return from getSlotState is recorded as a test failure, but the block is still
    // returned so the caller can carry on.
    juce::MemoryBlock storedBlock (int slot)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (p.comparison().getSlotState (slot, block));
        return block;
    }
};
} // namespace

TEST_F (SlotFixture, SwitchRoundTripKeepsEachSlotsEditsAndTheGlobalBypass)
{
    harness.setParameter ("Drive", 30.0f);
    harness.setParameter ("Bypass", 1.0f);
    // This counter is taken before the switch so the switch can be shown to advance it.
    const auto counter = p.getStateChangeCounter();

    p.comparison().switchToSlotB ();
    EXPECT_FALSE (p.comparison().activeSlot() == 0);
    EXPECT_GT (p.getStateChangeCounter(), counter);
    EXPECT_EQ (live ("Drive"), 0.0f) << "B holds the unedited values";
    EXPECT_EQ (live ("Bypass"), 1.0f) << "Bypass is global";

    harness.setParameter ("Drive", 60.0f);
    harness.setParameter ("Input", -3.0f);
    // Bypass is turned off while B is active and must read off in A afterwards, which shows it is
    // shared rather than kept per slot.
    harness.setParameter ("Bypass", 0.0f);

    p.comparison().switchToSlotA ();
    EXPECT_TRUE (p.comparison().activeSlot() == 0);
    EXPECT_FLOAT_EQ (live ("Drive"), 30.0f);
    // Input was edited only in B, so A must still hold its initial 0.
    EXPECT_FLOAT_EQ (live ("Input"), 0.0f);
    EXPECT_EQ (live ("Bypass"), 0.0f);

    p.comparison().switchToSlotB ();
    EXPECT_FLOAT_EQ (live ("Drive"), 60.0f);
    EXPECT_FLOAT_EQ (live ("Input"), -3.0f);

    // Switching to the active slot does nothing.
    const auto before = liveTreeText (p);
    p.comparison().switchToSlotB ();
    EXPECT_EQ (liveTreeText (p), before);

    // No slot block ever stores "Bypass".
    EXPECT_TRUE (std::isnan (valueInBlock (p.comparison().getStoredSlotState (0), "Bypass")));
    EXPECT_TRUE (std::isnan (valueInBlock (p.comparison().getStoredSlotState (1), "Bypass")));
}

TEST (ComparisonSlots, SwitchToAnEmptySlotCopiesTheActiveOne)
{
    // A comparison that never captured its slots, as before the processor's first capture.
    TemporaryFolder scratch;
    ParameterStateHolder holder;
    PresetManager presets (holder.state, "TROVANELLO", scratch / "Presets");
    std::atomic<bool> reloadPending { false };
    // The no-op callback and a fresh reload flag leave this comparison tied to no processor.
    ComparisonState comparison (holder.state, presets, reloadPending, [] {});
    // Precondition: slot B has no stored block yet.
    ASSERT_TRUE (comparison.getStoredSlotState (1).isEmpty());

    holder.setPlain ("Ceiling", -9.0f);
    // Because B is empty, the switch keeps the live Ceiling of -9 and ends with the same block
    // stored for A and B.
    comparison.switchToSlotB();
    EXPECT_EQ (comparison.activeSlot(), 1);
    EXPECT_FLOAT_EQ (holder.plain ("Ceiling"), -9.0f);
    EXPECT_FALSE (comparison.getStoredSlotState (0).isEmpty());
    EXPECT_EQ (comparison.getStoredSlotState (0), comparison.getStoredSlotState (1));
}

TEST_F (SlotFixture, SwitchMarksTheIncomingSlotAgainstItsOwnBaseline)
{
    harness.setParameter ("Drive", 30.0f);
    ASSERT_TRUE (p.comparison().isSlotDirty (0));

    p.comparison().switchToSlotB ();
    // Gives the processor's periodic poll time to run, so any recompute it does is visible below.
    pumpMessages (60);
    EXPECT_FALSE (p.comparison().isSlotDirty (1)) << "B's values equal B's baseline";
    EXPECT_TRUE (p.comparison().isSlotDirty (0)) << "the parked slot keeps its mark";

    p.comparison().switchToSlotA ();
    pumpMessages (60);
    // Back in A, only Drive's bit 3 is set, which is the mark A had when it was parked.
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 1u << 3);
}

TEST_F (SlotFixture, CopySlotMarksTheTargetByItsOwnValues)
{
    // Copying a slot onto itself returns true.
    EXPECT_TRUE (p.comparison().copySlot (0, 0));
    // -4 clamps to slot 0, as other slot arguments do, so this is another copy of A onto itself.
    EXPECT_TRUE (p.comparison().copySlot (-4, 0));

    // A dirty source: the target is marked where its values differ from the copied baseline,
    // whichever bits it had before.
    harness.setParameter ("Drive", 45.0f);
    harness.setParameter ("Input", 4.0f);
    // Input is tracked index 0 and Drive is index 3, so the mask is 0b1001 = 9.
    ASSERT_EQ (p.comparison().getSlotDirtyMask (0), (1u << 0) | (1u << 3));
    // 0x18 sets bits 3 and 4 on B. After the copy only bits 0 and 3 remain, which shows the old
    // bits are replaced rather than merged.
    p.comparison().setSlotDirtyMask (1, 0x18);
    EXPECT_TRUE (p.comparison().copySlot (0, 1));
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), (1u << 0) | (1u << 3));
    EXPECT_TRUE (p.comparison().isSlotDirty (1));
    EXPECT_FLOAT_EQ (valueInBlock (p.comparison().getStoredSlotState (1), "Drive"), 45.0f);
    EXPECT_EQ (p.comparison().getSlotPresetPath (1), "Factory/Default") << "an empty key becomes the default";
    // The copy carries A's baseline with it, so both slots now compare against the same snapshot.
    EXPECT_EQ (p.comparison().getSlotBaselineSnapshot (1), p.comparison().getSlotBaselineSnapshot (0));

    // A clean source gives a clean target; copying into the active slot puts it live with the
    // live "Bypass".
    harness.setParameter ("Bypass", 1.0f);
    // Capturing A's baseline at its current values (Drive 45, Input 4) makes A clean before it is
    // copied.
    p.comparison().captureSlotBaseline (0);
    p.comparison().switchToSlotB ();
    harness.setParameter ("Drive", 10.0f);
    // B is active with Drive moved to 10, yet copying clean A over it gives a clean B and puts
    // Drive back to 45 live.
    ASSERT_TRUE (p.comparison().copySlot (0, 1));
    EXPECT_FALSE (p.comparison().isSlotDirty (1));
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0u);
    EXPECT_FLOAT_EQ (live ("Drive"), 45.0f);
    // Bypass keeps the 1 set while A was active, because the copy does not carry it.
    EXPECT_EQ (live ("Bypass"), 1.0f);
}

TEST_F (SlotFixture, PresetKeyTableOfSetSlotPresetAndBaseline)
{
    writePreset (p, "User/My.kov", presetText ({ { "Drive", "1" } }));
    writePreset (p, "User/Sub/Deep.kov", presetText ({ { "Drive", "1" } }));
    // A directory whose name ends in the preset extension must not be taken as a preset.
    p.presetManager->getUserFolder().getChildFile ("Folder.kov").createDirectory();

    // Separators become forward slashes, the extension is dropped regardless of case, and
    // surrounding spaces and doubled slashes go. Missing files, parent steps and directories fall
    // back to Factory/Default.
    const std::pair<const char*, const char*> cases[] = {
        { "\\User\\My.KOV", "User/My" },
        { "My", "My" },
        { " my.kov ", juce::File::areFileNamesCaseSensitive() ? "Factory/Default" : "my" },
        { "User/Sub//Deep.kov", "User/Sub/Deep" },
        { "\\User\\Missing.KOV", "Factory/Default" },
        { "Missing", "Factory/Default" },
        { "", "Factory/Default" },
        { "../User/My", "Factory/Default" },
        { "Folder", "Factory/Default" },
        { "User/Folder", "Factory/Default" },
    };

    // Value-initialised, so every tracked baseline value is zero. The loop below checks only the
    // stored path.
    const TrackedValues values {};

    for (const auto& [key, expected] : cases)
    {
        p.comparison().setSlotPresetAndBaseline (1, key, true, values);
        EXPECT_EQ (p.comparison().getSlotPresetPath (1), juce::String (expected)) << key;
    }

    // The mark is measured from the slot's values: clean against a baseline of its own values,
    // marked where the baseline differs, clean without a baseline.
    auto own = p.comparison().getSlotBaselineValues (0);
    // B is untouched here, so its values match A's baseline values and the mask comes out 0.
    p.comparison().setSlotPresetAndBaseline (1, "My", true, own);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0u);
    // Tracked index 1 is Ceiling. Changing only its baseline value gives mask 1u << 1 = 2.
    own[1] = 0.25f;
    p.comparison().setSlotPresetAndBaseline (1, "My", true, own);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 1u << 1);
    EXPECT_TRUE (p.comparison().slotHasBaseline (1));
    // Passing false drops the baseline, which clears the mask whatever the values are.
    p.comparison().setSlotPresetAndBaseline (1, "My", false, own);
    EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 0u);
    EXPECT_FALSE (p.comparison().isSlotDirty (1));
    EXPECT_FALSE (p.comparison().slotHasBaseline (1));
}

TEST_F (SlotFixture, ResetToDefaultLeavesTheLiveStateOfAnInactiveSlot)
{
    // Without the default preset on disk nothing happens.
    p.presetManager->getFactoryFolder().getChildFile ("Default.kov").deleteFile();
    harness.setParameter ("Drive", 50.0f);
    const auto blockB = p.comparison().getStoredSlotState (1);
    // With Default.kov gone, the reset returns false and leaves B's stored block byte for byte.
    EXPECT_FALSE (p.comparison().loadDefaultPresetIntoSlot (1));
    EXPECT_EQ (p.comparison().getStoredSlotState (1), blockB);

    writePreset (p, "Factory/Default.kov", defaultPresetText());
    // ClipMode 5 and Bypass 1 are live in A, and resetting the inactive B must not touch either.
    harness.setParameter ("ClipMode", 5.0f);
    harness.setParameter ("Bypass", 1.0f);
    // Mask 3 sets bits 0 and 1 on B so the reset can be seen to clear them.
    p.comparison().setSlotDirtyMask (1, 3);
    const auto before = liveTreeText (p);

    EXPECT_TRUE (p.comparison().loadDefaultPresetIntoSlot (1));
    EXPECT_EQ (liveTreeText (p), before);
    // B's stored block now reads 0 for Drive and ClipMode, while the live tree keeps A's edits.
    EXPECT_EQ (valueInBlock (p.comparison().getStoredSlotState (1), "Drive"), 0.0f);
    EXPECT_EQ (valueInBlock (p.comparison().getStoredSlotState (1), "ClipMode"), 0.0f);
    EXPECT_EQ (p.comparison().getSlotPresetPath (1), "Factory/Default");
    EXPECT_FALSE (p.comparison().isSlotDirty (1));
    // B gets a fresh baseline snapshot of the fixed size.
    EXPECT_EQ (p.comparison().getSlotBaselineSnapshot (1).getSize(), kBaselineSnapshotBytes);
    EXPECT_FALSE (p.comparison().isEditHoldActive ());
}

// Each broken Default.kov (not XML, wrong root, unterminated element) is tried on both slots. The
// live tree, blocks, baselines, paths, mask, hold and counter must all match what they were just
// before the call.
TEST_F (SlotFixture, ResetToABrokenDefaultChangesNothing)
{
    const char* brokenFiles[] = {
        "not xml at all",
        "<OtherParams><PARAM id=\"Drive\" value=\"0.0\"/></OtherParams>",
        "<TROVANELLOParams><PARAM id=\"Drive\" value=\"0.0\"",
    };

    harness.setParameter ("Drive", 40.0f);
    p.comparison().setSlotPresetPath (0, "User A");
    p.comparison().setSlotPresetPath (1, "User B");
    // Bits 0 and 2 on B, so the test can see that the failed resets leave this mask alone.
    p.comparison().setSlotDirtyMask (1, 5);

    for (const auto* text : brokenFiles)
        for (const int slot : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (text) + " into slot " + juce::String (slot));
            writePreset (p, "Factory/Default.kov", text);
            const auto live = liveTreeText (p);
            const std::array<juce::MemoryBlock, 2> blocks { p.comparison().getStoredSlotState (0), p.comparison().getStoredSlotState (1) };
            const std::array<juce::MemoryBlock, 2> baselines { p.comparison().getSlotBaselineSnapshot (0), p.comparison().getSlotBaselineSnapshot (1) };
            // The counter must not move either, so nothing signals a change to the editor.
            const auto counter = p.getStateChangeCounter();

            EXPECT_FALSE (p.comparison().loadDefaultPresetIntoSlot (slot));
            EXPECT_EQ (liveTreeText (p), live);
            EXPECT_FALSE (p.comparison().isEditHoldActive());
            EXPECT_EQ (p.getStateChangeCounter(), counter);
            for (const int s : { 0, 1 })
            {
                EXPECT_EQ (p.comparison().getStoredSlotState (s), blocks[(size_t) s]);
                EXPECT_EQ (p.comparison().getSlotBaselineSnapshot (s), baselines[(size_t) s]);
            }
            EXPECT_EQ (p.comparison().getSlotPresetPath (0), "User A");
            EXPECT_EQ (p.comparison().getSlotPresetPath (1), "User B");
            EXPECT_EQ (p.comparison().getSlotDirtyMask (1), 5u);
        }
}

TEST_F (SlotFixture, ResetToDefaultOfTheActiveSlotKeepsBypass)
{
    writePreset (p, "Factory/Default.kov", defaultPresetText());
    harness.setParameter ("Drive", 50.0f);
    harness.setParameter ("Oversampling", 2.0f);
    harness.setParameter ("Bypass", 1.0f);

    // Resetting the active slot loads the default live, yet Bypass keeps its 1.
    EXPECT_TRUE (p.comparison().loadDefaultPresetIntoSlot (0));
    EXPECT_EQ (live ("Drive"), 0.0f);
    EXPECT_EQ (live ("Oversampling"), 0.0f);
    EXPECT_EQ (live ("Bypass"), 1.0f);
    EXPECT_EQ (p.comparison().getSlotPresetPath (0), "Factory/Default");

    // "Bypass" never left its live value, so the new baseline holds it too: the reset slot is
    // clean, as after any preset load, and stays so through the poll's recompute.
    p.comparison().requestStateRefresh();
    p.comparison().recomputeActiveSlotDirtyMask();
    EXPECT_EQ (p.comparison().getSlotDirtyMask (0), 0u);
    EXPECT_FALSE (p.comparison().isSlotDirty (0));
}

TEST_F (SlotFixture, ForeignBlocksAreRefusedAndChangeNothing)
{
    harness.setParameter ("Drive", 20.0f);
    const auto before = liveTreeText (p);
    const auto blockB = p.comparison().getStoredSlotState (1);

    // An empty block, a foreign root, the right root in lower case, the right root with an extra
    // attribute, and raw bytes.
    const juce::MemoryBlock refused[] = {
        {},
        binaryXml ("<OtherParams><PARAM id=\"Drive\" value=\"99\"/></OtherParams>"),
        binaryXml ("<trovanelloparams><PARAM id=\"Drive\" value=\"99\"/></trovanelloparams>"),
        binaryXml ("<TROVANELLOParams base64:x=\"2000000000.AAAA\"><PARAM id=\"Drive\" value=\"99\"/></TROVANELLOParams>"),
        juce::MemoryBlock ("random bytes that are no block", 30),
    };

    for (int slot : { 0, 1 })
    {
        for (const auto& block : refused)
        {
            EXPECT_FALSE (p.comparison().storeSlotState (slot, block));
            EXPECT_FALSE (p.comparison().applySlotState (block));
        }
    }

    EXPECT_EQ (liveTreeText (p), before);
    EXPECT_EQ (p.comparison().getStoredSlotState (1), blockB);
    // A refused block must not leave an edit hold running.
    EXPECT_FALSE (p.comparison().isEditHoldActive ());
}

// What "Paste state" checks before it stores a block: a hidden markup character is refused at once.
TEST_F (SlotFixture, BlocksWithOverlongMarkupAreRefusedAndChangeNothing)
{
    // A 60-second watchdog named for this case covers the parsing loop below.
    const HangWatchdog watchdog ("storing slot blocks with overlong markup", std::chrono::seconds (60));
    harness.setParameter ("Drive", 20.0f);
    const auto before = liveTreeText (p);
    const auto blockB = p.comparison().getStoredSlotState (1);

    for (const auto& [name, tree] : treesWithOverlongMarkup())
    {
        const auto block = binaryText (tree);
        // isValidSlotState, storeSlotState and applySlotState must each reject the tree, and name
        // labels which tree failed.
        EXPECT_FALSE (p.comparison().isValidSlotState (block)) << name;
        EXPECT_FALSE (p.comparison().storeSlotState (1, block)) << name;
        EXPECT_FALSE (p.comparison().applySlotState (block)) << name;
    }

    EXPECT_EQ (liveTreeText (p), before);
    EXPECT_EQ (p.comparison().getStoredSlotState (1), blockB);
}

// The audio thread must learn that a whole setting replaced the live one.
TEST_F (SlotFixture, EveryApplyOfAWholeSettingRaisesTheReloadFlag)
{
    // exchange(false) reads and lowers the flag in one step, so each check sees only what the
    // preceding call raised.
    const auto raised = [this] { return ProcessorTestSeam::stateReloadPending (p).exchange (false); };
    // Clears anything raised while the harness was being set up.
    raised();

    p.comparison().switchToSlotB ();
    EXPECT_TRUE (raised()) << "switch";

    EXPECT_TRUE (p.comparison().applySlotState (storedBlock (0)));
    EXPECT_TRUE (raised()) << "apply";

    EXPECT_TRUE (p.comparison().storeSlotState (1, storedBlock (0)));
    // Storing into B while B is active also replaces the live setting, so it must raise the flag
    // like an apply.
    EXPECT_TRUE (raised()) << "store into the active slot";

    restoreState (p, saveState (p));
    EXPECT_TRUE (raised()) << "host state";

    // Both refused inputs run before one shared check, so neither may raise the flag.
    EXPECT_FALSE (p.comparison().applySlotState ({}));
    restoreState (p, juce::MemoryBlock ("not a state", 11));
    EXPECT_FALSE (raised()) << "refused input";
}
