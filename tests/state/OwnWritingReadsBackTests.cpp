/*
 * Tests that what the plug-in itself writes is always read back: every shipped preset loads, and
 * sessions with unusual preset keys or a user preset's name survive a save and a restore into a
 * fresh instance. Each test drives one processor in a shared fixture, captures its state with
 * saveState, and hands the bytes to reopened, which restores them into a second harness. The test
 * then compares that instance's slot keys, values, dirty masks and baselines with the first one's.
 * The last test writes User files with raw non-UTF-8 names and checks that a key held in a slot
 * costs the session only that key.
 */
#include <gtest/gtest.h>

#include "tests/state/StateTestSupport.h"

#include "state/EmbeddedResources.h"
#include "state/PresetManager.h"
#include "state/UserPresetSave.h"
#include "support/TestFiles.h"
#include "tests/state/PresetFolderFiles.h"

using namespace trovanello::test;

// The checks on outside input must never refuse what the plug-in itself wrote: a refused host
// state loses a user's session, a refused preset a user's sound.

namespace
{
struct SessionFixture : public ::testing::Test
{
    ProcessorHarness harness;
    TrovanelloAudioProcessor& p = *harness;

    // Saves, restores into a fresh instance and checks the restore was taken.
    std::unique_ptr<ProcessorHarness> reopened (const juce::MemoryBlock& blob)
    {
        // A new harness each time, so nothing the first processor still holds can make the restore
        // look right.
        auto next = std::make_unique<ProcessorHarness>();
        restoreState (**next, blob);
        // Without this check, a refused state would leave default values that some of the
        // comparisons below could still match.
        EXPECT_TRUE ((*next)->comparison().wasHostStateRestored());
        return next;
    }
};
} // namespace

TEST_F (SessionFixture, EveryShippedPresetLoadsAndItsSessionReopens)
{
    TemporaryFolder scratch;
    int presetsSeen = 0;

    // Walks every embedded resource, but only the ".kov" ones count as presets.
    for (int i = 0; i < kNumEmbeddedResources; ++i)
    {
        const juce::String fileName (kEmbeddedResourceSourceFileNames[i]);

        if (! fileName.endsWith (".kov"))
            continue;

        SCOPED_TRACE (fileName);
        ++presetsSeen;
        int size = 0;
        const auto* data = findEmbeddedResource (kEmbeddedResourceIdentifiers[i], size);
        ASSERT_NE (data, nullptr);
        const auto file = scratch / fileName;
        // The preset goes to a real file, because loadPresetFile reads from disk rather than from
        // memory.
        ASSERT_TRUE (file.replaceWithData (data, (size_t) size));

        // Parsed separately so that each PARAM child's id and value can be checked against the
        // processor after the load.
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        // Moves Drive away from what the previous preset left, so the value checked below comes
        // from this load.
        harness.setParameter ("Drive", 99.0f);
        ASSERT_TRUE (p.presetManager->loadPresetFile (file));

        for (auto* entry : xml->getChildIterator())
            EXPECT_NEAR (harness.plainValue (entry->getStringAttribute ("id")), entry->getDoubleAttribute ("value"), 1.0e-3)
                << entry->getStringAttribute ("id");

        // The key drops the four characters of ".kov", so "Warm.kov" becomes "Factory/Warm".
        const auto key = "Factory/" + fileName.dropLastCharacters (4);
        p.comparison().setSlotPresetPath (0, key);
        p.comparison().captureSlotBaseline (0);
        // The blob is saved only after the key and the baseline are set, so both must come back
        // through the host state.
        const auto blob = saveState (p);

        const auto next = reopened (blob);
        EXPECT_EQ ((*next)->comparison().getSlotPresetPath (0), key);
        EXPECT_NEAR (next->plainValue ("Drive"), harness.plainValue ("Drive"), 1.0e-3f);
        EXPECT_NEAR (next->plainValue ("Ceiling"), harness.plainValue ("Ceiling"), 1.0e-3f);
        EXPECT_EQ ((*next)->comparison().getSlotBaselineSnapshot (0), p.comparison().getSlotBaselineSnapshot (0));
    }

    // Counting the presets makes a missing or extra shipped preset fail, not only one that fails
    // to load.
    EXPECT_EQ (presetsSeen, 16);
}

TEST_F (SessionFixture, SessionsWithUnusualPresetKeysReopen)
{
    // The keys cover great length, multi-byte UTF-8, XML markup and entity text, control
    // characters and quotes, a run of "<", and a backslash path with an upper-case extension.
    const juce::String keys[] = {
        "User/" + juce::String::repeatedString ("Long Name ", 400),
        juce::String::fromUTF8 ("User/\xc3\x9cn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9 \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 "
                                "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8e\x9b"),
        juce::String::fromUTF8 ("User/") + juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 2000),
        "User/<!DOCTYPE x [<!ENTITY a \"b\">]> &amp; &unknown; <?pi?> ]]> <!-- -->",
        "User/Tabs\tand\nnew lines\r and 'quotes' \"double\" & < > %",
        "User/" + juce::String::repeatedString ("<", 600),
        "\\User\\Odd.KOV",
    };

    for (const auto& keyA : keys)
    {
        SCOPED_TRACE (keyA.substring (0, 60));
        const auto keyB = keyA + " B";
        // Slot A gets Drive 21, then slot B is made active and gets Drive 64, so the two slots
        // hold different values.
        harness.setParameter ("Drive", 21.0f);
        p.comparison().setSlotPresetPath (0, keyA);
        p.comparison().switchToSlotB ();
        p.comparison().setSlotPresetPath (1, keyB);
        harness.setParameter ("Drive", 64.0f);
        // Lets queued updates run so that the dirty marks match the values before the save.
        pumpMessages (40);

        const auto blob = saveState (p);
        const auto next = reopened (blob);
        EXPECT_EQ ((*next)->comparison().getSlotPresetPath (0), keyA);
        EXPECT_EQ ((*next)->comparison().getSlotPresetPath (1), keyB);
        EXPECT_FALSE ((*next)->comparison().activeSlot() == 0);
        EXPECT_FLOAT_EQ (next->plainValue ("Drive"), 64.0f);
        // The inactive slot's value is read from its stored state, because the live Drive now
        // belongs to slot B.
        EXPECT_FLOAT_EQ (valueInBlock ((*next)->comparison().getStoredSlotState (0), "Drive"), 21.0f);
        EXPECT_EQ ((*next)->comparison().getSlotDirtyMask (1), p.comparison().getSlotDirtyMask (1));
        // Saving the restored instance must give the same bytes, so a second round trip changes
        // nothing.
        EXPECT_EQ (saveState (**next), blob);

        // Slot A is made active again, so the next key starts from the same slot.
        p.comparison().switchToSlotA ();
    }
}

TEST_F (SessionFixture, UserPresetWithANonAsciiNameSavesListsAndLoads)
{
    // The name mixes non-ASCII text with "&", "<", ">" and a quote, which must survive both the
    // file name and the session.
    const auto typed = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac & <Lead> 'v2'");
    harness.setParameter ("Drive", 47.0f);
    harness.setParameter ("ClipMode", 6.0f);

    juce::String key;
    ASSERT_TRUE (saveUserPreset (*p.presetManager, typed, key).wasSaved());
    EXPECT_TRUE (p.presetManager->listPresetKeys().contains (key));

    // Clears both values, so only the file can bring back 47 and 6.
    harness.setParameter ("Drive", 0.0f);
    harness.setParameter ("ClipMode", 0.0f);
    const auto file = p.presetManager->resolvePresetFile (key);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (p.presetManager->loadPresetFile (file));
    EXPECT_FLOAT_EQ (harness.plainValue ("Drive"), 47.0f);
    EXPECT_EQ (harness.plainValue ("ClipMode"), 6.0f);

    // The key keeps the name, so the reopened session still names the preset.
    p.comparison().setSlotPresetAndBaseline (0, key, true, p.comparison().getSlotBaselineValues (0));
    EXPECT_EQ (p.comparison().getSlotPresetPath (0), key);
    const auto next = reopened (saveState (p));
    EXPECT_EQ ((*next)->comparison().getSlotPresetPath (0), key);
    // Removed so the shared User folder does not carry this preset into other tests.
    file.deleteFile();
}

// Preset files whose names are not valid UTF-8 lie in the User folder: none is listed and no key
// made of such a name loads anything. A slot still holding such a key (as an earlier build's
// listing gave it) costs the session only that key: both slots' values, marks and baselines and
// the other slot's key come back in a fresh instance.
TEST_F (SessionFixture, PresetFileNamesThatAreNotUtf8NeverCostASession)
{
    const auto user = p.presetManager->getUserFolder();
    writePreset (p, "User/Good.kov", defaultPresetTextWith ({ { "Drive", "33.0" } }));
    presetfiles::FilesWithRawNames raw;

    // Every raw-named file sets Drive to 88, so a wrong load of one would show as 88 rather than
    // 71.
    for (const auto& name : presetfiles::presetNamesNotUtf8())
        raw.write (user, name.bytes + ".kov", defaultPresetTextWith ({ { "Drive", "88.0" } }));

    const auto keys = p.presetManager->listPresetKeys();
    EXPECT_TRUE (keys.contains ("User/Good"));

    // No listed key may hold the ASCII part of any raw name, which shows that none of those files
    // was listed.
    for (const auto& key : keys)
        for (const auto* asciiPart : { "Lone", "Beyond", "Bytes", "Overlong", "aaaaaaaaaa" })
            EXPECT_FALSE (key.contains (asciiPart)) << key;

    auto& comparison = p.comparison();
    ASSERT_TRUE (comparison.loadPresetIntoActiveSlot ("User/Good").loaded);
    comparison.switchToSlotB();
    harness.setParameter ("Drive", 71.0f);
    // The saves below compare dirty masks, so they must first settle on the current values.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return marksFollowValues (p); }));

    for (const auto& name : presetfiles::presetNamesNotUtf8())
    {
        // A name the framework cannot turn into a string without writing past it is never made
        // into a key.
        if (! name.decodesToAsManyBytes)
            continue;

        SCOPED_TRACE (name.what);
        // The string the framework makes of such a file name.
        const auto heldKey = "User/" + juce::String (juce::CharPointer_UTF8 (name.bytes.c_str()));

        // The failed load must leave Drive at the 71 set in slot B.
        EXPECT_FALSE (comparison.loadPresetIntoActiveSlot (heldKey).loaded);
        EXPECT_FLOAT_EQ (harness.plainValue ("Drive"), 71.0f);

        comparison.setSlotPresetPath (1, heldKey);
        const auto next = reopened (saveState (p));
        auto& restored = (*next)->comparison();
        EXPECT_EQ (restored.activeSlot(), 1);
        EXPECT_FLOAT_EQ (next->plainValue ("Drive"), 71.0f);
        EXPECT_FLOAT_EQ (valueInBlock (restored.getStoredSlotState (0), "Drive"), 33.0f);
        EXPECT_EQ (restored.getSlotPresetPath (0), "User/Good");
        // Only the held key is lost; slot 0 keeps "User/Good" and its value 33.
        EXPECT_TRUE (restored.getSlotPresetPath (1).isEmpty());

        for (int slot : { 0, 1 })
        {
            EXPECT_EQ (restored.getSlotDirtyMask (slot), comparison.getSlotDirtyMask (slot)) << slot;
            EXPECT_EQ (restored.getSlotBaselineSnapshot (slot), comparison.getSlotBaselineSnapshot (slot)) << slot;
        }
    }

    user.getChildFile ("Good.kov").deleteFile();
}
