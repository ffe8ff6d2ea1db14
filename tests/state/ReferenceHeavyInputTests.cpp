// Outside documents made of character references, and saved states whose texts the plug-in could
// once accept but not write back readably: each is decided at once, a refusal changes nothing,
// and whatever a restore keeps, a save and a second restore give back unchanged.

#include <gtest/gtest.h>

#include "tests/state/StateTestSupport.h"

#include "state/PresetManager.h"
#include "state/UntrustedXml.h"
#include "support/HangWatchdog.h"
#include "support/ReferenceHeavyDocuments.h"
#include "tests/fuzz/FuzzTargets.h"

#include <string>

using namespace trovanello::test;

namespace
{
// Far above what any of these inputs costs in a debug build once it is read in linear time.
constexpr std::chrono::seconds decidedAtOnce { 60 };

// A state as the plug-in writes it, with keys on both slots and slot A's Drive away from B's.
juce::MemoryBlock writtenState (ProcessorHarness& harness)
{
    auto& comparison = harness->comparison();
    harness.setParameter ("Drive", 23.0f);
    comparison.switchToSlotB();
    harness.setParameter ("Drive", 4.0f);
    comparison.switchToSlotA();
    comparison.setSlotPresetPath (0, "User/A");
    comparison.setSlotPresetPath (1, "Factory/Default");
    return saveState (*harness);
}

std::string slotTreeWithRootAttribute (const std::string& value)
{
    return "<TROVANELLOParams note=\"" + value + "\"><PARAM id=\"Drive\" value=\"9\"/></TROVANELLOParams>";
}
} // namespace

TEST (ReferenceHeavyInput, StatesAreRefusedAtOnceAndChangeNothing)
{
    ProcessorHarness harness;
    const auto written = writtenState (harness);
    harness.setParameter ("Drive", 11.0f);
    const auto before = saveState (*harness);

    std::vector<std::pair<std::string, juce::MemoryBlock>> rows;

    for (const auto& key : referenceHeavyKeys())
        rows.push_back ({ "preset key " + key.name, withPresetAPath (written, key.text) });

    // In a slot block, where the block's own cap holds the value to a megabyte.
    const auto slot = binaryText (slotTreeWithRootAttribute (repeated ("xxx&#65;", 131000)));
    rows.push_back ({ "slot A's root attribute", binaryText ("<TrovanelloState><STATE_A>" + slot.toBase64Encoding().toStdString()
                                                                + "</STATE_A></TrovanelloState>") });

    for (const auto& [name, blob] : rows)
    {
        ASSERT_FALSE (blob.isEmpty()) << name;
        const HangWatchdog watchdog ("restoring a state made of references: " + name, decidedAtOnce);
        restoreState (*harness, blob);
        EXPECT_FALSE (harness->comparison().wasHostStateRestored()) << name;
        EXPECT_EQ (saveState (*harness), before) << name;
    }
}

TEST (ReferenceHeavyInput, PresetsAndPastedBlocksAreRefusedAtOnceAndChangeNothing)
{
    ProcessorHarness harness;
    auto& comparison = harness->comparison();
    comparison.setSlotPresetPath (0, "User/Kept");
    harness.setParameter ("Drive", 33.0f);
    const auto live = liveTreeText (*harness);
    const auto state = saveState (*harness);

    for (const auto& value : referenceHeavyPresetValues())
    {
        const HangWatchdog watchdog ("loading a preset made of references: " + value.name, decidedAtOnce);
        const auto text = presetWithRootAttribute (value.text);
        ASSERT_LE (text.size(), kMaxUntrustedBlockBytes) << "within the preset size cap";
        const auto file = harness->presetManager->getUserFolder().getChildFile ("Heavy.kov");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        EXPECT_FALSE (comparison.loadPresetIntoActiveSlot ("User/Heavy").loaded) << value.name;
        EXPECT_FALSE (harness->presetManager->loadPresetFile (file)) << value.name;
        EXPECT_EQ (liveTreeText (*harness), live) << value.name;
        EXPECT_EQ (comparison.getSlotPresetPath (0), "User/Kept") << value.name;

        // The same tree as a pasted slot block, into the inactive and the active slot.
        const auto block = binaryText (slotTreeWithRootAttribute (value.text));
        ASSERT_LE (block.getSize(), kMaxUntrustedBlockBytes);
        EXPECT_FALSE (comparison.isValidSlotState (block)) << value.name;
        EXPECT_FALSE (comparison.storeSlotState (1, block)) << value.name;
        EXPECT_FALSE (comparison.storeSlotState (0, block)) << value.name;
        EXPECT_EQ (saveState (*harness), state) << value.name;
    }
}

// The key is only the label of the preset a slot came from: a text longer than any path the file
// systems allow is dropped on reading, and the slot keeps its parameters.
TEST (ReferenceHeavyInput, AnOversizedPresetKeyIsDroppedAndTheStateReadsBack)
{
    ProcessorHarness source;
    const auto written = writtenState (source);

    // Fills the state text to its cap, as in a project that once made the plug-in write a state
    // twice that size, which it then refused.
    const auto text = binaryXmlBody (written);
    const auto oversized = withPresetAPath (written, std::string (kMaxUntrustedStateTextBytes - text.size() - 16, 'A'));
    ASSERT_LE (binaryXmlBody (oversized).size(), kMaxUntrustedStateTextBytes);

    const HangWatchdog watchdog ("restoring a state with an oversized preset key", decidedAtOnce);
    ProcessorHarness restored;
    restoreState (*restored, oversized);
    auto& comparison = restored->comparison();
    ASSERT_TRUE (comparison.wasHostStateRestored());
    EXPECT_TRUE (comparison.getSlotPresetPath (0).isEmpty()) << "presetAPath is present, so presetKeyA is not read; length "
                                                             << comparison.getSlotPresetPath (0).length();
    EXPECT_EQ (comparison.getSlotPresetPath (1), "Factory/Default");
    EXPECT_FLOAT_EQ (restored.plainValue ("Drive"), 23.0f);
    EXPECT_FLOAT_EQ (valueInBlock (comparison.getStoredSlotState (1), "Drive"), 4.0f);

    // What it writes now reads back into another instance, unchanged.
    const auto saved = saveState (*restored);
    EXPECT_LT (saved.getSize(), written.getSize() + 1024);
    ProcessorHarness reopened;
    restoreState (*reopened, saved);
    EXPECT_TRUE (reopened->comparison().wasHostStateRestored());
    EXPECT_EQ (saveState (*reopened), saved);

    TrovanelloAudioProcessor processor;
    EXPECT_TRUE (trovanello::fuzz::restoreArbitraryState (processor, static_cast<const juce::uint8*> (oversized.getData()), oversized.getSize()));
}

// At the cap a key is kept, even when the framework's writer escapes every one of its characters.
TEST (ReferenceHeavyInput, TheLongestKeyIsKeptAndWrittenAsItWasRead)
{
    ProcessorHarness source;
    const auto written = writtenState (source);
    const auto longest = juce::String ("User/") + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), kMaxPresetKeyLength - 5);
    ASSERT_EQ (longest.length(), kMaxPresetKeyLength);

    const std::pair<juce::String, juce::String> keys[] { { longest, longest }, { longest + "x", {} } };

    for (const auto& [key, expected] : keys)
    {
        source->comparison().setSlotPresetPath (0, key);
        const auto state = saveState (*source);

        ProcessorHarness restored;
        restoreState (*restored, state);
        ASSERT_TRUE (restored->comparison().wasHostStateRestored()) << key.length();
        const auto read = restored->comparison().getSlotPresetPath (0);
        EXPECT_TRUE (read == expected) << key.length() << " characters written, " << read.length() << " read";

        if (expected.isNotEmpty())
        {
            EXPECT_EQ (saveState (*restored), state);
        }
    }
}

// A slot tree may carry attributes the plug-in never reads; one that the framework's writer would
// escape past the block's caps makes the slot unreadable on the first read already, not only in
// the state the plug-in writes next.
TEST (ReferenceHeavyInput, ASlotThatWouldNotReadBackOnceWrittenIsInvalidAtOnce)
{
    // Plain ">" become "&gt;": 300,000 of them fit a block as read and exceed every cap as written.
    const auto swelling = binaryText (slotTreeWithRootAttribute (std::string (300000, '>')));
    const auto otherSlot = binaryText ("<TROVANELLOParams><PARAM id=\"Drive\" value=\"4\"/></TROVANELLOParams>");
    const auto blob = binaryText ("<TrovanelloState><STATE_A>" + swelling.toBase64Encoding().toStdString() + "</STATE_A><STATE_B>"
                                     + otherSlot.toBase64Encoding().toStdString() + "</STATE_B></TrovanelloState>");

    ProcessorHarness restored;
    restoreState (*restored, blob);
    ASSERT_TRUE (restored->comparison().wasHostStateRestored());
    EXPECT_FLOAT_EQ (restored.plainValue ("Drive"), 4.0f) << "A is invalid, so B is used for both";

    const auto saved = saveState (*restored);
    ProcessorHarness reopened;
    restoreState (*reopened, saved);
    EXPECT_EQ (saveState (*reopened), saved);

    // The same tree as a preset or a pasted block is refused.
    ProcessorHarness harness;
    const auto live = liveTreeText (*harness);
    const auto text = "<?xml version=\"1.0\"?>\n" + slotTreeWithRootAttribute (std::string (300000, '>'));
    EXPECT_FALSE (loadPresetData (harness->valueTreeState, text.data(), text.size()));
    EXPECT_FALSE (harness->comparison().storeSlotState (1, swelling));
    EXPECT_EQ (liveTreeText (*harness), live);
}
