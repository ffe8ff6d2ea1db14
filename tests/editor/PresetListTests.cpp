/*
 * Checks the preset helpers through gtest: makePresetList builds the de-duplicated, sorted list
 * that stepping walks, and buildPresetMenuGroups then buildPresetMenuRows turn that list into menu
 * rows. The local helpers flatten lists and rows into string arrays, so each test compares a whole
 * result with one EXPECT_EQ. Menu tests always go through menuFor, so list, groups and rows are
 * built in the same order every time. Later tests cover group folding, key splitting and
 * classification, wrap-around stepping that can pass over failed keys, and the texts shown or
 * offered for a key.
 */
#include <gtest/gtest.h>

#include "editor/presets/PresetList.h"

#include <map>

namespace
{
    // Keeps list order, so comparing the arrays checks sorting as well as content.
    juce::StringArray keysOf (const std::vector<PresetListEntry>& entries)
    {
        juce::StringArray keys;
        for (const auto& e : entries)
            keys.add (e.key);
        return keys;
    }

    juce::StringArray namesOf (const std::vector<PresetListEntry>& entries)
    {
        juce::StringArray names;
        for (const auto& e : entries)
            names.add (e.name);
        return names;
    }

    // The menu as "kind:label", a '*' marking the current row.
    juce::StringArray describe (const std::vector<PresetMenuEntry>& rows)
    {
        // Kinds missing from this map make at() throw std::out_of_range, so a new row kind fails
        // the test instead of printing something vague.
        static const std::map<int, juce::String> kinds {
            { PresetMenuEntryKind::groupHeader, "H" }, { PresetMenuEntryKind::preset, "P" },
            { PresetMenuEntryKind::separator, "-" }, { PresetMenuEntryKind::savePreset, "Save" },
            { PresetMenuEntryKind::deleteCurrentPreset, "Delete" } };

        juce::StringArray out;
        for (const auto& r : rows)
            out.add (kinds.at (r.kind) + (r.label.isNotEmpty() ? ":" + r.label : juce::String()) + (r.isCurrent ? "*" : ""));
        return out;
    }

    std::vector<PresetMenuEntry> menuFor (const juce::StringArray& keys, const juce::String& activeKey = {})
    {
        // activeKey defaults to empty, so no row is marked current unless a key is given.
        return buildPresetMenuRows (buildPresetMenuGroups (makePresetList (keys)), activeKey);
    }
}

//==============================================================================
// The cached list that "<" and ">" step through: whole keys in natural order.
TEST (PresetList, CachedListDropsRepeatsAndSortsWholeKeysNaturally)
{
    // The repeated "User/Preset 9" collapses to one entry, "Preset 9" sorts before "Preset 10" by
    // number, and lowercase "alpha/x" still sorts first.
    const auto list = makePresetList ({ "User/Preset 10", "Factory/Kick Clip", "User/Preset 9", "Factory/Default",
                                        "User/Preset 9", "alpha/x", "Factory/808 Juice" });

    EXPECT_EQ (keysOf (list), juce::StringArray ({ "alpha/x", "Factory/808 Juice", "Factory/Default", "Factory/Kick Clip",
                                                   "User/Preset 9", "User/Preset 10" }));
    EXPECT_EQ (namesOf (list), keysOf (list)) << "the cached list names each entry by its key";
}

TEST (PresetList, KeysEqualButForLetterCaseKeepOneOrderWhateverTheDiskGave)
{
    // Both inputs hold keys that differ only in case, given in opposite orders.
    const juce::StringArray forward { "User/a", "User/A", "User/b" };
    const juce::StringArray backward { "User/b", "User/A", "User/a" };

    EXPECT_EQ (keysOf (makePresetList (forward)), keysOf (makePresetList (backward)));
    // Case ties are broken the same way every time, with "User/A" ahead of "User/a".
    EXPECT_EQ (keysOf (makePresetList (forward)), juce::StringArray ({ "User/A", "User/a", "User/b" }));

    const auto rowsForward = describe (menuFor ({ "User/a", "User/A", "Zeta/B", "Zeta/b" }));
    const auto rowsBackward = describe (menuFor ({ "Zeta/b", "Zeta/B", "User/A", "User/a" }));
    EXPECT_EQ (rowsForward, rowsBackward);
    // Row 0 is the USER header and row 1 is "User/A", so row 2 must carry the full key "User/a" as
    // its id.
    EXPECT_EQ (menuFor ({ "User/a", "User/A" })[2].id, "User/a");
}

//==============================================================================
TEST (PresetMenu, GroupOrderFactoryFirstThenOtherFoldersThenUser)
{
    // "User/Preset 9" is active, so only that row gets the '*'.
    const auto rows = menuFor ({ "User/Preset 10", "Zeta/Z1", "Factory/Kick Clip", "factory/Old", "User/Preset 9",
                                 "Factory/Default", "alpha/A1", "Factory/808 Juice", "Zeta/Default", "Zeta/Alpha" },
                               "User/Preset 9");

    // Inside "Factory", "Default" comes first and the rest follow in natural order, so "808 Juice"
    // comes before "Kick Clip".
    EXPECT_EQ (describe (rows), juce::StringArray ({
        "H:FACTORY", "P:Default", "P:808 Juice", "P:Kick Clip",
        "H:ALPHA", "P:A1",
        "H:FACTORY", "P:Old",               // "factory" is an ordinary folder, sorted among the others
        "H:ZETA", "P:Alpha", "P:Default", "P:Z1",   // "Default" leads only in "Factory"
        "H:USER", "P:Preset 9*", "P:Preset 10",
        "-", "Save", "Delete" }));

    // Header ids keep the folder's exact case, which is what tells the two FACTORY headers apart.
    EXPECT_EQ (rows[0].id, "Factory");
    EXPECT_EQ (rows[6].id, "factory");
    EXPECT_EQ (rows[1].id, "Factory/Default");
    // Counting the rows above, index 13 is the first USER preset, and its id is the full key.
    EXPECT_EQ (rows[13].id, "User/Preset 9");
}

TEST (PresetMenu, KeysWithoutFolderOrWithDeeperPathsLandWhereTheirSplitSays)
{
    // Keys that do not split ("Bare", "/Odd", "Factory/") fall into USER under their whole key,
    // and deeper paths keep only their last segment as the label.
    EXPECT_EQ (describe (menuFor ({ "Bare", "Factory/Sub/Deep", "User/Sub/Mine", "/Odd", "Factory/" })),
               juce::StringArray ({ "H:FACTORY", "P:Deep", "H:USER", "P:/Odd", "P:Bare", "P:Factory/", "P:Mine",
                                    "-", "Save", "Delete" }));
}

TEST (PresetMenu, WithoutPresetsTheUserGroupOffersTheDefault)
{
    // An empty list still yields a USER header, with a Default row pointing at "Factory/Default".
    const auto rows = menuFor ({});
    EXPECT_EQ (describe (rows), juce::StringArray ({ "H:USER", "P:Default", "-", "Save", "Delete" }));
    EXPECT_EQ (rows[1].id, "Factory/Default");

    EXPECT_EQ (describe (menuFor ({ "Factory/Default" }, "Factory/Default")),
               juce::StringArray ({ "H:FACTORY", "P:Default*", "H:USER", "-", "Save", "Delete" }))
        << "the USER header stays without user presets";
}

TEST (PresetMenu, CurrentMarkComparesExactText)
{
    // Both keys are present, and only the one whose text matches exactly is marked.
    const auto rows = menuFor ({ "User/Mix", "User/mix" }, "User/mix");
    EXPECT_EQ (describe (rows), juce::StringArray ({ "H:USER", "P:Mix", "P:mix*", "-", "Save", "Delete" }));
    // The index counts the header, so the second preset sits at 2, and a missing match gives -1.
    EXPECT_EQ (findCurrentPresetRow (rows), 2);
    EXPECT_EQ (findCurrentPresetRow (menuFor ({ "User/Mix" }, "User/Gone")), -1);
}

TEST (PresetMenu, FoldedGroupsHideOnlyTheirPresetRows)
{
    const auto rows = menuFor ({ "Factory/Default", "Factory/Kick Clip", "Zeta/Z1", "User/Mine" }, "User/Mine");

    // The map starts with only Zeta, so the other groups must be added as expanded.
    PresetGroupExpansion expanded { { "Zeta", true } };
    addNewPresetGroupsExpanded (rows, expanded);
    EXPECT_EQ (expanded, (PresetGroupExpansion { { "Factory", true }, { "User", true }, { "Zeta", true } }));
    EXPECT_EQ (visiblePresetMenuRows (rows, expanded).size(), rows.size());

    expanded["Factory"] = false;
    const auto visible = visiblePresetMenuRows (rows, expanded);
    // Folding hides Factory's preset rows only; its header and the separator and action rows stay.
    EXPECT_EQ (describe (visible), juce::StringArray ({ "H:FACTORY", "H:ZETA", "P:Z1", "H:USER", "P:Mine*", "-", "Save", "Delete" }));
    // Indexes count visible rows, and an unknown group gives 0 rather than -1.
    EXPECT_EQ (findPresetGroupHeaderRow (visible, "Zeta"), 1);
    EXPECT_EQ (findPresetGroupHeaderRow (visible, "Nowhere"), 0);

    // A second call adds nothing new and keeps existing values unchanged.
    addNewPresetGroupsExpanded (rows, expanded);
    EXPECT_FALSE (expanded["Factory"]) << "reopening keeps a folded group folded";
    EXPECT_EQ (visiblePresetMenuRows (rows, {}).size(), rows.size()) << "groups missing from the map are expanded";

    // A header with an empty id is identified by its label.
    PresetMenuEntry unnamed { PresetMenuEntryKind::groupHeader, {}, "LABEL", false };
    EXPECT_EQ (presetMenuGroupIdentity (unnamed), "LABEL");
}

//==============================================================================
TEST (PresetKeyRules, SplitAndFactoryClassification)
{
    struct Case { const char* key; bool splits; const char* folder; const char* name; bool factory; };
    // Classification does not follow the split: "Other\\x" fails to split yet counts as factory,
    // while lowercase "user/x" does not.
    const Case cases[] {
        { "Factory/Default",  true,  "Factory", "Default", true },
        { "Factory/Sub/Name", true,  "Factory", "Name",    true },
        { "User/My Mix",      true,  "User",    "My Mix",  false },
        { "user/x",           true,  "user",    "x",       false },
        { "Other/x",          true,  "Other",   "x",       true },
        { "User\\x",          false, "-",       "-",       false },
        { "Other\\x",         false, "-",       "-",       true },
        { "/Name",            false, "-",       "-",       true },
        { "Factory/",         false, "-",       "-",       true },
        { "Factory/Sub/",     false, "Factory", "",        true },  // filled, but the name is empty
        { "My",               false, "-",       "-",       false },
        { "",                 false, "-",       "-",       false },
    };

    for (const auto& c : cases)
    {
        // The "-" starting values show which outputs a failed split leaves untouched;
        // "Factory/Sub/" writes both and still returns false.
        juce::String folder ("-"), name ("-");
        EXPECT_EQ (splitPresetKey (c.key, folder, name), c.splits) << c.key;
        EXPECT_EQ (folder, c.folder) << c.key;
        EXPECT_EQ (name, c.name) << c.key;
        EXPECT_EQ (isFactoryPresetKey (c.key), c.factory) << c.key;
    }
}

TEST (PresetKeyRules, DeleteRowOnlyForUserPresets)
{
    // Deletion is allowed for user keys, including bare "My" and "User\\x", but never for an empty
    // key or a factory key.
    const std::pair<const char*, bool> cases[] {
        { "", false }, { "Factory/Default", false }, { "Other/x", false }, { "Factory/Kick Clip", false },
        { "User/My Mix", true }, { "My", true }, { "user/lower", true }, { "User\\x", true },
    };

    for (const auto& [key, enabled] : cases)
        EXPECT_EQ (canDeleteCurrentPreset (key), enabled) << key;
}

//==============================================================================
TEST (PresetStep, FollowsTheCachedListWithWrapAround)
{
    // Sorted, the list is 808 Juice, Default, User/A, so stepping +1 from User/A wraps back to 808
    // Juice.
    const auto list = makePresetList ({ "User/A", "Factory/Default", "Factory/808 Juice" });

    struct Case { const char* active; int direction; const char* loads; };
    // An empty or unknown key starts from index 0: +1 moves to Default at index 1, and -1 wraps to
    // User/A.
    const Case cases[] {
        { "Factory/Default",   +1, "User/A" },
        { "Factory/Default",   -1, "Factory/808 Juice" },
        { "User/A",            +1, "Factory/808 Juice" },
        { "Factory/808 Juice", -1, "User/A" },
        { "",                  +1, "Factory/Default" },   // empty: from the first entry
        { "",                  -1, "User/A" },
        { "User/Gone",         +1, "Factory/Default" },   // unknown: from the first entry
        { "User/Gone",         -1, "User/A" },
        { "user/a",            +1, "Factory/Default" },   // exact text only
    };

    for (const auto& c : cases)
    {
        const auto next = stepPresetKey (list, c.active, c.direction);
        ASSERT_TRUE (next.has_value()) << c.active;
        EXPECT_EQ (*next, c.loads) << c.active << " " << c.direction;
    }

    // An empty list has nothing to load, so the result is empty.
    EXPECT_FALSE (stepPresetKey ({}, "Factory/Default", +1).has_value());

    const auto single = makePresetList ({ "User/Only" });
    // With one entry, every start and direction lands on it.
    for (const auto* active : { "", "User/Only", "User/Other" })
        for (int direction : { -1, +1 })
            EXPECT_EQ (stepPresetKey (single, active, direction).value_or ("none"), "User/Only");
}

// Entries that just failed to load are stepped over, so a broken file does not stop the buttons.
TEST (PresetStep, PassesOverKeysThatFailed)
{
    const auto list = makePresetList ({ "User/A", "User/B", "User/C", "User/D" });

    struct Case { const char* active; int direction; juce::StringArray passOver; const char* loads; };
    // Only keys lying in the stepping direction are skipped, wrapping if needed; if every key is
    // passed over, the plain step applies.
    const Case cases[] {
        { "User/A", +1, { "User/B" },                               "User/C" },
        { "User/A", +1, { "User/B", "User/C" },                     "User/D" },
        { "User/A", -1, { "User/B" },                               "User/D" },   // only the way it goes
        { "User/D", -1, { "User/C", "User/B" },                     "User/A" },
        { "User/D", +1, { "User/A" },                               "User/B" },   // across the wrap
        { "",       +1, { "User/B" },                               "User/C" },
        { "User/A", +1, { "User/B", "User/C", "User/D" },           "User/A" },   // only the active one left
        { "User/A", +1, { "User/A", "User/B", "User/C", "User/D" }, "User/B" },   // nothing left: the plain step
    };

    for (const auto& c : cases)
        EXPECT_EQ (stepPresetKey (list, c.active, c.direction, c.passOver).value_or ("none"), c.loads)
            << c.active << " " << c.direction << " over " << c.passOver.joinIntoString (",");
}

TEST (PresetTexts, DisplayAndOfferedName)
{
    struct Case { const char* key; bool dirty; const char* display; const char* offered; };
    // Display text is padded with spaces and gains " *" when dirty, and an empty key shows as
    // Default.
    const Case cases[] {
        { "User/My Mix",       true,  " My Mix * ",   "My Mix" },
        { "User/Drum Bus",     false, " Drum Bus ",   "Drum Bus" },
        { "",                  false, " Default ",    "My Preset" },
        { "",                  true,  " Default * ",  "My Preset" },
        { "Factory/Default",   false, " Default ",    "My Preset" },
        { "Factory/Kick Clip", false, " Kick Clip ",  "Kick Clip" },
        { "Bare",              false, " Bare ",       "Bare" },
        { "Factory/Sub/",      false, " Factory/Sub/ ", "Factory/Sub/" },
    };

    for (const auto& c : cases)
    {
        // For unsplittable keys the whole key is shown and offered, while an empty key or
        // "Factory/Default" offers "My Preset" instead.
        EXPECT_EQ (presetDisplayText (c.key, c.dirty), c.display) << c.key;
        EXPECT_EQ (offeredPresetName (c.key), c.offered) << c.key;
    }
}
