/*
 * Drives the editor's preset flows end to end, covering load, save with a typed name, overwrite
 * and delete, through PresetEditorFixture. Dialogs are answered as a user would. Afterwards the
 * tests read the dialog on top, the files under the presets root, the listed keys, the active key
 * and the comparison slot. Handlers are called directly, and the message loop is pumped or settled
 * so that posted work and dialogs exist before anything is read. Snapshots of the file tree taken
 * before and after prove that refusals and failures write nothing. The last two tests check that
 * the flows stay inside the User folder and do nothing once the window is being destroyed.
 */
#include "PresetTestSupport.h"

#include "editor/presets/PresetDialogTexts.h"
#include "tests/state/PresetsNearTheSizeCap.h"

#include <sys/stat.h>

using namespace presettest;

namespace
{
    // Leaves only the three read bits (0444), which counts as write-protected under the mode-bit
    // rule the deletion planner uses.
    void makeReadOnly (const juce::File& file)
    {
        ::chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IRGRP | S_IROTH);
    }

    // Builds the expected form of a dialog from its texts, upper-casing the buttons the way the
    // confirmation shows them. The cancel button is listed only when there is cancel text.
    ShownDialog shown (const PresetDialogText& t)
    {
        juce::StringArray buttons { t.confirmText.toUpperCase() };
        if (t.cancelText.isNotEmpty())
            buttons.add (t.cancelText.toUpperCase());
        return { t.title, t.message, buttons };
    }

    // ASSERT_TRUE returns from this helper only, so the calling test keeps running after a missing
    // dialog.
    void expectDialog (TrovanelloAudioProcessorEditor& e, const ShownDialog& expected, const juce::String& what)
    {
        const auto actual = topDialog (e);
        ASSERT_TRUE (actual.has_value()) << what;
        EXPECT_EQ (actual->title, expected.title) << what;
        EXPECT_EQ (actual->message, expected.message) << what;
        EXPECT_EQ (actual->buttons, expected.buttons) << what;
    }
}

// Every question and message of loading, saving, overwriting and deleting, as the user reads it.
TEST (PresetFlowDialogs, EveryDialogAsShown)
{
    struct Row
    {
        const char* what;
        std::function<void (PresetEditorFixture&)> trigger;
        ShownDialog expected;
    };

    // Shared by many rows, so one wording change shows up in every failure dialog.
    const juce::String retrySave { "We couldn't save your preset. Please try again." };
    const juce::String invalidName { "This preset name can't be used. Please choose another name." };

    // Each row starts from a freshly opened editor and must leave exactly one dialog on top.
    const Row rows[] {
        { "broken preset",
          [] (PresetEditorFixture& f) { presetfiles::writeText (f.userFile ("Broken"), "<nope"); parts (*f).presets.loadPreset ("User/Broken"); },
          { "Preset not loaded", "We couldn't load this preset. Please try again.", { "OK" } } },
        { "name dialog",
          [] (PresetEditorFixture& f) { f.setActiveKey ("User/Drum Bus"); parts (*f).presets.flows().requestSavePreset(); },
          { "Save Preset", "Enter a name for the new preset", { "SAVE", "CANCEL" } } },
        { "empty name",
          [] (PresetEditorFixture& f) { parts (*f).presets.flows().handlePresetNameResult (1, ""); },
          { "Invalid Name", invalidName, { "OK" } } },
        { "name cleaned to nothing",
          [] (PresetEditorFixture& f) { parts (*f).presets.flows().handlePresetNameResult (1, " ... "); },
          { "Invalid Name", invalidName, { "OK" } } },
        { "name too long for a file name",
          [] (PresetEditorFixture& f)
          {
              // One four-byte UTF-8 character; 64 of them make a 256-byte name even before the
              // extension.
              const auto emoji = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8");
              parts (*f).presets.flows().handlePresetNameResult (1, juce::String::repeatedString (emoji, 64));
          },
          { "Invalid Name", invalidName, { "OK" } } },
        { "name refused by the save",
          [] (PresetEditorFixture& f) { parts (*f).presets.flows().saveUserPresetAndReload ("..."); },
          { "Invalid Name", invalidName, { "OK" } } },
        { "save failed on disk",
          [] (PresetEditorFixture& f)
          {
              // Replaces the User folder with a plain file, so the save cannot create the folder
              // its preset goes into.
              f.presets().getUserFolder().deleteRecursively();
              presetfiles::writeText (f.presets().getUserFolder(), "a file where the folder belongs");
              parts (*f).presets.flows().handlePresetNameResult (1, "Drum Bus");
          },
          { "Preset not saved", retrySave, { "OK" } } },
        { "overwrite",
          [] (PresetEditorFixture& f) { f.writeUserPreset ("Drum Bus"); parts (*f).presets.flows().handlePresetNameResult (1, "Drum Bus"); },
          { "Overwrite Preset", "\"Drum Bus\" already exists. Overwrite it?", { "OVERWRITE", "CANCEL" } } },
        { "delete question",
          [] (PresetEditorFixture& f) { f.writeUserPreset ("Drum Bus"); f.setActiveKey ("User/Drum Bus"); parts (*f).presets.flows().requestDeletePreset(); },
          { "Delete Preset", "Are you sure you want to permanently delete\n\"Drum Bus\"?", { "DELETE", "CANCEL" } } },
        { "no preset selected",
          [] (PresetEditorFixture& f) { f.setActiveKey (""); parts (*f).presets.flows().requestDeletePreset(); },
          { "Delete Preset", "No preset selected. Select a preset to delete.", { "OK" } } },
        { "factory preset",
          [] (PresetEditorFixture& f) { f.setActiveKey ("Factory/Default"); parts (*f).presets.flows().requestDeletePreset(); },
          { "Delete Preset", "Factory presets cannot be deleted.", { "OK" } } },
        { "delete failed",
          [] (PresetEditorFixture& f)
          {
              f.writeUserPreset ("Drum Bus");
              f.setActiveKey ("User/Drum Bus");
              // The removal is replaced by one that reports failure, so the failure path runs
              // without touching the disk.
              parts (*f).presets.flows().removePresetFile = [] (const juce::File&) { return false; };
              // Called as if the delete question had been answered with its confirm result, 1, for
              // this key.
              parts (*f).presets.flows().deleteCurrentPreset (1, "User/Drum Bus");
          },
          { "Delete Preset", "We couldn't delete this preset. Please try again.", { "OK" } } },
    };

    // A fresh fixture per row, so dialogs from earlier rows cannot stack under the one being read.
    for (const auto& row : rows)
    {
        PresetEditorFixture f;
        f.open();
        row.trigger (f);
        // Lets posted messages run, so a dialog shown asynchronously is on top before it is read.
        trovanello::test::pumpMessages (20);
        expectDialog (*f, row.expected, row.what);
    }

    // The save code table reaches the same dialogs.
    EXPECT_EQ (shown (*presetSaveFailureDialog (7)).title, "Save Failed");
    EXPECT_EQ (shown (*presetSaveFailureDialog (7)).message, retrySave);
}

TEST (PresetSaving, SavesThenOverwritesOnlyWhenConfirmed)
{
    PresetEditorFixture f;
    auto& e = f.open();
    // With a factory preset active, the name dialog offers "My Preset" rather than the active
    // preset's name.
    f.setActiveKey ("Factory/Default");

    parts (e).presets.flows().requestSavePreset();
    trovanello::test::pumpMessages (20);
    auto* field = nameDialog (e);
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->textEditor.getText(), "My Preset");
    // The offered name is selected, so the first typed key replaces it instead of appending to it.
    EXPECT_EQ (field->textEditor.getHighlightedText(), "My Preset") << "typing replaces the offered name";
    field->textEditor.setText ("Drum Bus");
    answerTopDialog (e, true);
    settle (e);

    const auto file = f.userFile ("Drum Bus");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (f.activeKey(), "User/Drum Bus");
    // The comparison slot records the new key as well as the active preset.
    EXPECT_EQ (f.harness->comparison().getSlotPresetPath (0), "User/Drum Bus");
    EXPECT_TRUE (listedKeys (e).contains ("User/Drum Bus"));
    f.poll();
    // The display pads the preset name with a space on each side.
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Drum Bus ");
    EXPECT_FALSE (topDialog (e).has_value());

    // Drive is changed after the first save, so an overwrite writes different bytes and a cancel
    // can be told apart from a save.
    const auto savedBytes = presetfiles::bytesOf (file);
    f.harness.setParameter ("Drive", 12.0f);

    // The dialog offers the active preset's name; CANCEL on the overwrite question writes nothing.
    parts (e).presets.flows().requestSavePreset();
    trovanello::test::pumpMessages (20);
    ASSERT_NE (nameDialog (e), nullptr);
    EXPECT_EQ (nameDialog (e)->textEditor.getText(), "Drum Bus");
    answerTopDialog (e, true);
    trovanello::test::pumpMessages (20);
    expectDialog (e, { "Overwrite Preset", "\"Drum Bus\" already exists. Overwrite it?", { "OVERWRITE", "CANCEL" } }, "overwrite");
    answerTopDialog (e, false);
    settle (e);
    EXPECT_EQ (presetfiles::bytesOf (file), savedBytes);
    EXPECT_FALSE (topDialog (e).has_value());

    // Answers the name dialog directly with Save, skipping the dialog itself.
    parts (e).presets.flows().handlePresetNameResult (1, "Drum Bus");
    answerTopDialog (e, true);
    settle (e);
    EXPECT_NE (presetfiles::bytesOf (file), savedBytes);
    EXPECT_EQ (f.activeKey(), "User/Drum Bus");
    // After an overwrite the slot matches its file again, so it is no longer dirty.
    EXPECT_FALSE (f.harness->comparison().isSlotDirty (0));
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Drum Bus ");
}

// However a typed name has to be cleaned, the preset the overwrite question names is the one file
// written, and a read-only one is kept.
TEST (PresetSaving, TheFileAskedAboutIsTheFileWritten)
{
    // 62 four-byte characters plus one three-byte character make 251 bytes. The cases expect this
    // name to be kept whole, with no shortening.
    const auto emojiName = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8"), 62)
                         + juce::String::fromUTF8 ("\xe6\xbc\xa2");   // 255 bytes with ".kov"

    struct Row { juce::String typed; juce::String savedAs; };   // savedAs empty: refused as a name
    // Traced through the cases: trailing dots, spaces and any number of ".kov" endings are
    // dropped, and case does not matter ("Lead. .kov.kov" becomes "Lead"). Inner dots ("Lead.v2")
    // stay, and double spaces collapse. ':' and '?' become spaces that are then trimmed ("Le:ad?"
    // becomes "Le ad"). "Lead..x" is refused.
    const Row rows[] {
        { "Lead", "Lead" },
        { "Lead..kov.", "Lead" },
        { "Lead..kov.kov", "Lead" },
        { "Lead. .kov.kov", "Lead" },
        { " Lead.KOV ", "Lead" },
        { "Lead...", "Lead" },
        { "Lead .kov.", "Lead" },
        { "Lead.v2", "Lead.v2" },
        { "Lead  Two", "Lead Two" },
        { "Lead.kov.x", "Lead.kov.x" },
        { "Le:ad?", "Le ad" },
        { emojiName, emojiName },
        { "Lead..x", "" },
    };

    PresetEditorFixture f;
    auto& e = f.open();
    // Makes the saved state differ from the Lead file written below, so a replaced file shows up
    // as changed bytes.
    f.harness.setParameter ("Drive", 12.0f);

    for (const auto& row : rows)
        for (const bool readOnly : { false, true })
        {
            // Every typed name that cleans down to "Lead" meets the existing file and must ask
            // before overwriting it.
            const bool replacesLead = row.savedAs == "Lead";
            if (readOnly && ! replacesLead)
                continue;   // a read-only Lead matters only to the names that reach it

            const auto what = row.typed + (readOnly ? " (Lead read-only)" : "");
            // Each row starts with no dialogs and with a User folder holding only a fresh Lead.
            dismissAllDialogs (e);
            clearUserPresetFolders (f.presets());
            const auto lead = f.writeUserPreset ("Lead");
            if (readOnly)
                makeReadOnly (lead);
            // A factory key is active, so a failed save can be seen to leave it in place.
            f.setActiveKey ("Factory/Default");

            const auto user = f.presets().getUserFolder();
            const auto before = presetfiles::snapshotTree (user);

            parts (e).presets.flows().handlePresetNameResult (1, row.typed);
            trovanello::test::pumpMessages (20);

            if (row.savedAs.isEmpty())
            {
                expectDialog (e, { "Invalid Name", "This preset name can't be used. Please choose another name.", { "OK" } }, what);
                EXPECT_EQ (presetfiles::snapshotTree (user), before) << what;
                continue;
            }

            if (replacesLead)
            {
                expectDialog (e, { "Overwrite Preset", "\"Lead\" already exists. Overwrite it?", { "OVERWRITE", "CANCEL" } }, what);
                answerTopDialog (e, true);
            }

            settle (e);

            auto after = presetfiles::snapshotTree (user);

            // Confirming the overwrite of a read-only Lead must fail, leave the tree as it was and
            // keep the factory preset active.
            if (replacesLead && readOnly)
            {
                expectDialog (e, { "Preset not saved", "We couldn't save your preset. Please try again.", { "OK" } }, what);
                EXPECT_EQ (after, before) << what;
                EXPECT_EQ (f.activeKey(), "Factory/Default") << what;
                continue;
            }

            EXPECT_FALSE (topDialog (e).has_value()) << what;
            EXPECT_EQ (f.activeKey(), "User/" + row.savedAs) << what;

            // Exactly one file changed or appeared: the one named.
            const auto written = row.savedAs + ".kov";
            ASSERT_EQ (after.count (written), 1u) << what;
            // Either the file is new, or its bytes changed because it replaced Lead.
            EXPECT_TRUE (before.count (written) == 0 || before.at (written) != after.at (written)) << what;
            // With the written file removed from both snapshots, everything that remains must be
            // identical.
            after.erase (written);
            auto untouched = before;
            untouched.erase (written);
            EXPECT_EQ (after, untouched) << what;
        }
}

// Each failure shows its dialog and leaves the files, the list and the slot as they were.
TEST (PresetSaving, FailuresFromTheDiskChangeNothing)
{
    // asksToOverwrite marks the arrangements where the name already exists as a file, so an
    // overwrite question comes first.
    struct Row
    {
        const char* what;
        std::function<void (PresetEditorFixture&)> arrange;
        const char* name;
        bool asksToOverwrite;
    };

    // Each row makes the write fail in a different way: the User folder is a file, the target is a
    // non-empty folder, or the target is read-only.
    const Row rows[] {
        { "a file where the User folder belongs",
          [] (PresetEditorFixture& f)
          {
              f.presets().getUserFolder().deleteRecursively();
              presetfiles::writeText (f.presets().getUserFolder(), "not a folder");
          },
          "Drum Bus", false },
        { "a folder with a file in it at User/X.kov",
          [] (PresetEditorFixture& f) { presetfiles::writeText (f.userFile ("X").getChildFile ("inside.txt"), "keep"); },
          "X", false },
        { "a read-only preset",
          [] (PresetEditorFixture& f) { makeReadOnly (f.writeUserPreset ("Kept")); },
          "Kept", true },
    };

    for (const auto& row : rows)
    {
        PresetEditorFixture f;
        auto& e = f.open();
        row.arrange (f);
        f.setActiveKey ("Factory/Default");
        // Refreshes the list so the keys compared afterwards include whatever the arrangement
        // added.
        parts (e).presets.refreshPresetList();

        const auto root = f.presets().getPresetsRoot();
        const auto before = presetfiles::snapshotTree (root);
        const auto listBefore = listedKeys (e);

        parts (e).presets.flows().handlePresetNameResult (1, row.name);
        trovanello::test::pumpMessages (20);

        if (row.asksToOverwrite)
        {
            ASSERT_TRUE (topDialog (e).has_value()) << row.what;
            EXPECT_EQ (topDialog (e)->title, "Overwrite Preset") << row.what;
            answerTopDialog (e, true);
            trovanello::test::pumpMessages (20);
        }

        expectDialog (e, { "Preset not saved", "We couldn't save your preset. Please try again.", { "OK" } }, row.what);
        // The whole presets root must be unchanged, and no temporary file from the write may be
        // left in it.
        EXPECT_EQ (presetfiles::snapshotTree (root), before) << row.what;
        EXPECT_TRUE (presetfiles::temporaryFilesBelow (root).isEmpty()) << row.what;
        EXPECT_EQ (listedKeys (e), listBefore) << row.what;
        EXPECT_EQ (f.activeKey(), "Factory/Default") << row.what;
        dismissAllDialogs (e);
    }
}

// The largest preset that loads would be saved larger than a preset file may be:
// the save shows its failure and writes nothing, rather than a preset that never loads.
TEST (PresetSaving, APresetThatWouldNotLoadAgainIsNotSaved)
{
    PresetEditorFixture f;
    auto& e = f.open();
    // Builds a preset whose note is as long as a preset can be and still load; saving it again
    // adds enough to go past the size cap.
    const auto text = trovanello::test::presetWithNote (trovanello::test::longestLoadableNote (f.presets().getState()));
    ASSERT_TRUE (f.userFile ("Big").replaceWithData (text.data(), text.size()));
    parts (e).presets.refreshPresetList();
    parts (e).presets.loadPreset ("User/Big");
    settle (e);
    ASSERT_EQ (f.activeKey(), "User/Big");
    ASSERT_FALSE (topDialog (e).has_value());

    const auto root = f.presets().getPresetsRoot();
    const auto before = presetfiles::snapshotTree (root);
    parts (e).presets.flows().handlePresetNameResult (1, "Bigger");
    // Waits until a dialog appears instead of pumping a fixed number of turns.
    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&e] { return topDialog (e).has_value(); }));

    expectDialog (e, { "Save Failed", "We couldn't save your preset. Please try again.", { "OK" } }, "near the cap");
    EXPECT_EQ (presetfiles::snapshotTree (root), before);
    EXPECT_TRUE (presetfiles::temporaryFilesBelow (root).isEmpty());
    // The failed save leaves the loaded preset active.
    EXPECT_EQ (f.activeKey(), "User/Big");
    dismissAllDialogs (e);
}

TEST (PresetDeletion, DeletesTheNamedPresetAndLoadsTheDefault)
{
    struct Row { const char* key; const char* file; const char* shownName; };
    // The second row loads a bare key, and its delete question still names the file.
    const Row rows[] {
        { "User/Old Mix", "Old Mix", "Old Mix" },
        { "My", "My", "My" },   // a bare key names a file in the User folder
    };

    for (const auto& row : rows)
    {
        PresetEditorFixture f;
        auto& e = f.open();
        // Drive is written as 7.0 and then moved to 3.0, so the default preset loaded afterwards
        // is seen to reset it.
        const auto file = f.writeUserPreset (row.file, { { "Drive", "7.0" } });
        parts (e).presets.loadPreset (row.key);
        ASSERT_EQ (f.activeKey(), row.key);
        parts (e).presets.refreshPresetList();
        f.harness.setParameter ("Drive", 3.0f);

        parts (e).presets.flows().requestDeletePreset();
        trovanello::test::pumpMessages (20);
        ASSERT_TRUE (topDialog (e).has_value()) << row.key;
        // The question quotes the preset's shown name, followed by a question mark.
        EXPECT_TRUE (topDialog (e)->message.contains (juce::String ("\"") + row.shownName + "\"?")) << row.key;
        answerTopDialog (e, true);
        settle (e);

        EXPECT_FALSE (file.exists()) << row.key;
        EXPECT_FALSE (listedKeys (e).contains ("User/" + juce::String (row.file))) << row.key;
        EXPECT_EQ (f.activeKey(), "Factory/Default") << row.key;
        EXPECT_EQ (f.harness->comparison().getSlotPresetPath (0), "Factory/Default") << row.key;
        // The default preset is expected to bring Drive back to zero.
        EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 0.0f) << row.key;
        EXPECT_FALSE (topDialog (e).has_value()) << row.key;
    }
}

TEST (PresetDeletion, AFileAlreadyGoneCountsAsDeleted)
{
    PresetEditorFixture f;
    auto& e = f.open();
    const auto file = f.writeUserPreset ("Gone");
    parts (e).presets.loadPreset ("User/Gone");
    parts (e).presets.flows().requestDeletePreset();
    trovanello::test::pumpMessages (20);
    // The file disappears between the question and the answer.
    file.deleteFile();
    answerTopDialog (e, true);
    settle (e);
    // A file that is already gone counts as deleted: no failure dialog appears, and the default
    // preset is loaded.
    EXPECT_FALSE (topDialog (e).has_value());
    EXPECT_EQ (f.activeKey(), "Factory/Default");
}

// Cancelled, refused or answered after the preset changed behind the question: nothing at all
// changes but the failure dialog where there is one.
TEST (PresetDeletion, NothingChangesUnlessTheNamedUserPresetCanGo)
{
    struct Row
    {
        const char* what;
        const char* presetPath;   // below the presets root
        const char* key;
        std::function<void (PresetEditorFixture&)> whileAsking;
        bool confirm;
        bool failureShown;
    };

    // Builds a session whose slot holds key, puts the slot back to the shown key and then restores
    // the session. The slot changes only through the restore, as a host restore would change it
    // while the question is open.
    const auto restoreTo = [] (const char* key)
    {
        return [key] (PresetEditorFixture& f)
        {
            // A session saved with another key in the slot, restored by the host.
            auto& comparison = f.harness->comparison();
            const auto shownKey = comparison.getSlotPresetPath (0);
            comparison.setSlotPresetPath (0, key);
            const auto session = trovanello::test::saveState (*f.harness);
            comparison.setSlotPresetPath (0, shownKey);
            trovanello::test::restoreState (*f.harness, session);
        };
    };

    // Only "cancelled" expects no dialog. Every other row confirms and must show the failure
    // dialog while changing nothing.
    const Row rows[] {
        { "cancelled", "User/Drum Bus.kov", "User/Drum Bus", nullptr, false, false },
        { "a preset in a \"user\" folder", "user/Drum Bus.kov", "user/Drum Bus", nullptr, true, true },
        { "a read-only preset", "User/Drum Bus.kov", "User/Drum Bus",
          [] (PresetEditorFixture& f) { makeReadOnly (f.userFile ("Drum Bus")); }, true, true },
        { "removal fails", "User/Drum Bus.kov", "User/Drum Bus",
          [] (PresetEditorFixture& f) { parts (*f).presets.flows().removePresetFile = [] (const juce::File&) { return false; }; }, true, true },
        { "host restored another preset", "User/Drum Bus.kov", "User/Drum Bus", restoreTo ("Factory/Kick Clip"), true, true },
        { "host restored a refused key", "User/Drum Bus.kov", "User/Drum Bus", restoreTo ("User/../../x"), true, true },
    };

    for (const auto& row : rows)
    {
        PresetEditorFixture f;
        auto& e = f.open();
        f.writePresetAt (row.presetPath, { { "Drive", "7.0" } });
        parts (e).presets.loadPreset (row.key);
        ASSERT_EQ (f.activeKey(), row.key) << row.what;
        parts (e).presets.refreshPresetList();

        const auto root = f.presets().getPresetsRoot();
        const auto files = presetfiles::snapshotTree (root);
        const auto list = listedKeys (e);

        parts (e).presets.flows().requestDeletePreset();
        trovanello::test::pumpMessages (20);
        ASSERT_TRUE (topDialog (e).has_value()) << row.what;
        ASSERT_EQ (topDialog (e)->buttons, juce::StringArray ({ "DELETE", "CANCEL" })) << row.what;

        if (row.whileAsking != nullptr)
            row.whileAsking (f);

        // Read after any change made while asking and before the answer, so the check below
        // compares against the key the answer met.
        const auto keyNow = f.harness->comparison().getSlotPresetPath (0);
        answerTopDialog (e, row.confirm);
        trovanello::test::pumpMessages (20);

        if (row.failureShown)
            expectDialog (e, { "Delete Preset", "We couldn't delete this preset. Please try again.", { "OK" } }, row.what);
        else
            EXPECT_FALSE (topDialog (e).has_value()) << row.what;

        EXPECT_EQ (presetfiles::snapshotTree (root), files) << row.what;
        EXPECT_EQ (listedKeys (e), list) << row.what;
        // Rows that restored a session may hold any key the restore produced, so an exact match is
        // checked only where nothing changed the slot.
        if (row.whileAsking == nullptr)
        {
            EXPECT_EQ (f.harness->comparison().getSlotPresetPath (0), keyNow) << row.what;
        }
        // Factory/Default is what a successful delete loads, so it must never be in the slot here.
        EXPECT_NE (f.harness->comparison().getSlotPresetPath (0), "Factory/Default") << row.what;
        // Drive keeps the 7.0 the preset loaded, so no other preset was loaded in between.
        EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 7.0f) << row.what;
        dismissAllDialogs (e);
    }
}

// What the flows write and remove stays inside the User folder, and no temporary file is left.
TEST (PresetFlows, NothingOutsideTheUserFolderIsTouched)
{
    // A file counts as unchanged only if its size, bytes and modification time all match.
    struct Entry
    {
        juce::int64 size;
        juce::MemoryBlock bytes;
        juce::Time modified;
        bool operator== (const Entry& o) const { return size == o.size && bytes == o.bytes && modified == o.modified; }
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Snapshots every file below the home folder, searched recursively, except those inside the
    // User folder.
    const auto snapshotOutsideUser = [home] (const juce::File& userFolder)
    {
        std::map<juce::String, Entry> tree;
        for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*"))
            if (! file.isAChildOf (userFolder))
                tree[file.getRelativePathFrom (home)] = { file.getSize(), presetfiles::bytesOf (file), file.getLastModificationTime() };
        return tree;
    };

    PresetEditorFixture f;
    // The snapshot covers only the home folder, so the test is meaningful only when the presets
    // root lies inside it.
    ASSERT_TRUE (f.presets().getPresetsRoot().isAChildOf (home));
    auto& e = f.open();
    // Lets startup work finish before the baseline is taken, so it is not blamed on the flows.
    trovanello::test::pumpMessages (50);
    const auto user = f.presets().getUserFolder();
    const auto before = snapshotOutsideUser (user);

    // Runs a save, an overwrite, a step, a load and a delete, so every flow that writes or removes
    // files runs once.
    parts (e).presets.flows().handlePresetNameResult (1, "Drum Bus");
    settle (e);
    f.harness.setParameter ("Drive", 5.0f);
    parts (e).presets.flows().handlePresetNameResult (1, "Drum Bus");
    answerTopDialog (e, true);
    settle (e);
    parts (e).presets.stepPreset (1);
    parts (e).presets.loadPreset ("User/Drum Bus");
    parts (e).presets.flows().requestDeletePreset();
    trovanello::test::pumpMessages (20);
    answerTopDialog (e, true);
    settle (e);
    EXPECT_FALSE (f.userFile ("Drum Bus").exists());

    EXPECT_EQ (snapshotOutsideUser (user), before);
    // No temporary file from any write may be left anywhere below the home folder.
    EXPECT_TRUE (presetfiles::temporaryFilesBelow (home).isEmpty());
}

// Once the window has begun to close, no preset handler changes anything, writes anything or
// opens anything.
TEST (PresetFlows, EveryHandlerReturnsWhileTheWindowCloses)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("Drum Bus", { { "Drive", "7.0" } });
    parts (e).presets.loadPreset ("User/Drum Bus");
    parts (e).presets.refreshPresetList();
    // Marks the editor as being destroyed, as it is once the window begins to close.
    destroyingFlag (e).store (true);

    const auto root = f.presets().getPresetsRoot();
    const auto files = presetfiles::snapshotTree (root);
    // Set after the snapshot, so any preset load would show up as Drive leaving 3.0.
    f.harness.setParameter ("Drive", 3.0f);

    // A menu content whose row click loads through the editor, so a click on a menu row reaches
    // the same guard as the other handlers.
    PresetCalloutContent content ({ PresetMenuEntry { PresetMenuEntryKind::preset, "Factory/Default", "Default", false } },
                                  [&e] (const juce::String& key) { parts (e).presets.loadPreset (key); }, nullptr, nullptr, true,
                                  &presetState (e).expandedPresetGroups, &e, nullptr);

    struct Row { const char* handler; std::function<void()> call; };
    const Row rows[] {
        { "showPresetMenu", [&] { parts (e).presets.showPresetMenu(); } },
        { "togglePresetMenu", [&] { parts (e).presets.togglePresetMenu(); } },
        { "loadPreset", [&] { parts (e).presets.loadPreset ("Factory/Default"); } },
        { "stepPreset", [&] { parts (e).presets.stepPreset (1); parts (e).presets.stepPreset (-1); } },
        { "nextPreset command", [&] { e.handleCommandMessage ((int) EditorCommandId::nextPreset); } },
        { "menu row", [&] { content.listBoxItemClicked (0, widgettest::mouseEvent (content, {}, {})); } },
        { "requestSavePreset", [&] { parts (e).presets.flows().requestSavePreset(); } },
        { "showSavePresetDialog", [&] { parts (e).presets.flows().showSavePresetDialog(); } },
        { "handlePresetNameResult", [&] { parts (e).presets.flows().handlePresetNameResult (1, "New One"); } },
        { "saveUserPresetAndReload", [&] { parts (e).presets.flows().saveUserPresetAndReload ("New One"); } },
        { "requestDeletePreset", [&] { parts (e).presets.flows().requestDeletePreset(); } },
        { "confirmDeletePreset", [&] { parts (e).presets.flows().confirmDeletePreset ("Drum Bus", "User/Drum Bus"); } },
        { "deleteCurrentPreset", [&] { parts (e).presets.flows().deleteCurrentPreset (1, "User/Drum Bus"); } },
    };

    // Every handler runs on the same fixture, and the full state is checked after each one.
    for (const auto& r : rows)
    {
        r.call();
        trovanello::test::pumpMessages (5);
        EXPECT_EQ (presetfiles::snapshotTree (root), files) << r.handler;
        EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr) << r.handler;
        EXPECT_EQ (parts (e).overlays.numOverlays(), 0) << r.handler;
        EXPECT_EQ (f.activeKey(), "User/Drum Bus") << r.handler;
        EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 3.0f) << r.handler;
        // No handler may leave a preset load marked as running.
        EXPECT_FALSE (presetState (e).presetLoadInProgress.load()) << r.handler;
    }
}
