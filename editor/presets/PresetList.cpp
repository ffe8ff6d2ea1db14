/*
 * Pure functions over preset keys of the form "Folder/Name". makePresetList drops repeated keys
 * and sorts the rest into the cached list. buildPresetMenuGroups splits that list into folder
 * groups and user entries, and buildPresetMenuRows flattens those into header, preset and action
 * rows. Those rows then feed the expansion map (addNewPresetGroupsExpanded, visiblePresetMenuRows)
 * and the row lookups. stepPresetKey and the text helpers read the same keys for the arrow
 * buttons, the display and the save dialog.
 */
#include "editor/presets/PresetList.h"

#include <algorithm>
#include <set>

namespace
{
    // Natural order (digit runs by value, letter case ignored); texts equal in that order fall
    // back to their exact text, so the result never depends on the order on disk.
    bool naturallyBefore (const juce::String& a, const juce::String& b)
    {
        // compareNatural compares digit runs by value and ignores case, so "Pad 2" sorts before
        // "Pad 10". The exact-text fallback orders "a" and "A" the same way on every run.
        const auto natural = a.compareNatural (b);
        return natural != 0 ? natural < 0 : a.compare (b) < 0;
    }

    bool naturallyBeforeLowerCased (const juce::String& a, const juce::String& b)
    {
        // Lower-casing both sides keeps case out of the natural comparison. Ties are still broken
        // by the original, case-sensitive text.
        const auto natural = a.toLowerCase().compareNatural (b.toLowerCase());
        return natural != 0 ? natural < 0 : a.compare (b) < 0;
    }

    bool entryNameBefore (const PresetListEntry& a, const PresetListEntry& b)
    {
        // Names can be equal while keys differ, as with "Bass/A/Sub" and "Bass/B/Sub", which are
        // both named "Sub". Their keys then decide the order.
        if (a.name != b.name)
            return naturallyBeforeLowerCased (a.name, b.name);

        return naturallyBefore (a.key, b.key);
    }

    void appendPresetRows (std::vector<PresetMenuEntry>& rows, const std::vector<PresetListEntry>& entries,
                           const juce::String& activeKey)
    {
        for (const auto& entry : entries)
            rows.push_back ({ PresetMenuEntryKind::preset, entry.key, entry.name, entry.key == activeKey });
    }

    bool isGroupExpanded (const PresetGroupExpansion& expanded, const juce::String& identity)
    {
        const auto found = expanded.find (identity);
        // A group missing from the map counts as open. A group in the map uses its stored flag.
        return found == expanded.end() || found->second;
    }
}

//==============================================================================
bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name)
{
    // Examples: "Factory/Pads/Warm" gives folder "Factory" and name "Warm". "Warm", "/x" and "x/"
    // give false with the outputs untouched. "a//" fills folder "a" and an empty name, then
    // returns false.
    const auto firstSlash = key.indexOfChar ('/');

    if (firstSlash <= 0 || firstSlash == key.length() - 1)
        return false;

    folder = key.substring (0, firstSlash);
    name = key.substring (key.lastIndexOfChar ('/') + 1);
    return folder.isNotEmpty() && name.isNotEmpty();
}

bool isFactoryPresetKey (const juce::String& key)
{
    // Backslashes are turned into slashes first, so "Factory\Warm" is a factory key. "user/x" (any
    // case) and a bare "Warm" are not.
    const auto slashed = key.replaceCharacter ('\\', '/');
    return slashed.containsChar ('/') && ! slashed.startsWithIgnoreCase ("User/");
}

bool canDeleteCurrentPreset (const juce::String& activeKey)
{
    return activeKey.isNotEmpty() && ! isFactoryPresetKey (activeKey);
}

juce::String presetNameOfKey (const juce::String& key)
{
    juce::String folder, name;
    // When the split fails the whole key is the name, so "Warm" shows as "Warm".
    return splitPresetKey (key, folder, name) ? name : key;
}

//==============================================================================
std::vector<PresetListEntry> makePresetList (const juce::StringArray& keys)
{
    std::vector<juce::String> unique;
    std::set<juce::String> seen;

    // std::set compares exact text, so the first of two identical keys is kept, while "A" and "a"
    // both stay.
    for (const auto& key : keys)
        if (seen.insert (key).second)
            unique.push_back (key);

    // stable_sort with a strict comparator fixes the order; each entry then gets its full key as
    // its name.
    std::stable_sort (unique.begin(), unique.end(), naturallyBefore);

    std::vector<PresetListEntry> list;
    list.reserve (unique.size());

    for (const auto& key : unique)
        list.push_back ({ key, key });

    return list;
}

PresetMenuGroups buildPresetMenuGroups (const std::vector<PresetListEntry>& presetList)
{
    PresetMenuGroups result;

    for (const auto& entry : presetList)
    {
        juce::String folder, name;

        // Keys that cannot be split go to the user entries unchanged. Only an exact "User" folder
        // joins them, with its short name. The comparison is case-sensitive, so a "user" folder
        // becomes a group of its own.
        if (! splitPresetKey (entry.key, folder, name))
            result.userEntries.push_back (entry);
        else if (folder == PresetMenuTexts::userGroup)
            result.userEntries.push_back ({ entry.key, name });
        else
            result.groups[folder].push_back ({ entry.key, name });
    }

    for (auto& [folder, entries] : result.groups)
    {
        // In the "Factory" group the exact default key comes first and the rest follow by name.
        // Other groups sort by name only.
        if (folder == "Factory")
        {
            std::stable_sort (entries.begin(), entries.end(), [] (const PresetListEntry& a, const PresetListEntry& b)
            {
                const bool aDefault = a.key == factoryDefaultPresetKey, bDefault = b.key == factoryDefaultPresetKey;

                if (aDefault != bDefault)
                    return aDefault;

                return entryNameBefore (a, b);
            });
        }
        else
        {
            std::stable_sort (entries.begin(), entries.end(), entryNameBefore);
        }
    }

    // User entries are ordered by key here; buildPresetMenuRows sorts them again by lower-cased
    // key.
    std::stable_sort (result.userEntries.begin(), result.userEntries.end(),
                      [] (const PresetListEntry& a, const PresetListEntry& b) { return naturallyBefore (a.key, b.key); });

    // An empty list still shows one preset: the factory default key, named "Default" and filed as
    // a user entry.
    if (result.groups.empty() && result.userEntries.empty())
        result.userEntries.push_back ({ factoryDefaultPresetKey, "Default" });

    return result;
}

juce::StringArray orderedPresetFolderNames (const PresetMenuGroups& groups)
{
    std::vector<juce::String> names;

    // Groups with no entries get no header.
    for (const auto& [folder, entries] : groups.groups)
        if (! entries.empty())
            names.push_back (folder);

    std::stable_sort (names.begin(), names.end(), naturallyBeforeLowerCased);

    // rotate moves "Factory" to the front and keeps the order of the rest: [Bass, Factory, Pads]
    // becomes [Factory, Bass, Pads].
    const auto factory = std::find (names.begin(), names.end(), juce::String ("Factory"));

    if (factory != names.end())
        std::rotate (names.begin(), factory, factory + 1);

    juce::StringArray result;

    for (const auto& name : names)
        result.add (name);

    return result;
}

std::vector<PresetMenuEntry> buildPresetMenuRows (const PresetMenuGroups& groups, const juce::String& activeKey)
{
    std::vector<PresetMenuEntry> rows;

    for (const auto& folder : orderedPresetFolderNames (groups))
    {
        // A header's id is the folder and its label is the folder upper-cased, so "Pads" becomes
        // "PADS".
        rows.push_back ({ PresetMenuEntryKind::groupHeader, folder, folder.toUpperCase(), false });
        // The folder name came from the same map, so at() finds it.
        appendPresetRows (rows, groups.groups.at (folder), activeKey);
    }

    auto userEntries = groups.userEntries;
    std::stable_sort (userEntries.begin(), userEntries.end(), [] (const PresetListEntry& a, const PresetListEntry& b)
    {
        return naturallyBeforeLowerCased (a.key, b.key);
    });

    // The User header is added even when no user presets exist. Its id "User" is the key its
    // expansion state is stored under.
    rows.push_back ({ PresetMenuEntryKind::groupHeader, PresetMenuTexts::userGroup,
                      PresetMenuTexts::userGroup.toUpperCase(), false });
    appendPresetRows (rows, userEntries, activeKey);

    // Action rows carry no id or label; presetRowText supplies their texts.
    rows.push_back ({ PresetMenuEntryKind::separator, {}, {}, false });
    rows.push_back ({ PresetMenuEntryKind::savePreset, {}, {}, false });
    rows.push_back ({ PresetMenuEntryKind::deleteCurrentPreset, {}, {}, false });
    return rows;
}

juce::String presetMenuGroupIdentity (const PresetMenuEntry& header)
{
    // Falls back to the label when the id is empty.
    return header.id.isNotEmpty() ? header.id : header.label;
}

std::vector<PresetMenuEntry> visiblePresetMenuRows (const std::vector<PresetMenuEntry>& allRows,
                                                   const PresetGroupExpansion& expanded)
{
    std::vector<PresetMenuEntry> visible;
    // groupOpen starts true, so preset rows before any header are shown. A collapsed header hides
    // preset rows until the next header, while separators and action rows always pass.
    bool groupOpen = true;

    for (const auto& row : allRows)
    {
        if (row.kind == PresetMenuEntryKind::groupHeader)
        {
            groupOpen = isGroupExpanded (expanded, presetMenuGroupIdentity (row));
            visible.push_back (row);
        }
        else if (row.kind != PresetMenuEntryKind::preset || groupOpen)
        {
            visible.push_back (row);
        }
    }

    return visible;
}

void addNewPresetGroupsExpanded (const std::vector<PresetMenuEntry>& allRows, PresetGroupExpansion& expanded)
{
    for (const auto& row : allRows)
        if (row.kind == PresetMenuEntryKind::groupHeader)
            expanded.emplace (presetMenuGroupIdentity (row), true);
}

int findCurrentPresetRow (const std::vector<PresetMenuEntry>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == PresetMenuEntryKind::preset && rows[i].isCurrent)
            return (int) i;

    return -1;
}

int findPresetGroupHeaderRow (const std::vector<PresetMenuEntry>& rows, const juce::String& groupIdentity)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == PresetMenuEntryKind::groupHeader && presetMenuGroupIdentity (rows[i]) == groupIdentity)
            return (int) i;

    // No match gives 0, which is also the first row's index.
    return 0;
}

//==============================================================================
std::optional<juce::String> stepPresetKey (const std::vector<PresetListEntry>& presetList,
                                           const juce::String& activeKey, int direction,
                                           const juce::StringArray& passOver)
{
    if (presetList.empty())
        return std::nullopt;

    // An empty active key starts from the first entry. A key not in the list also starts from
    // index 0.
    const auto& currentKey = activeKey.isNotEmpty() ? activeKey : presetList.front().key;
    const auto found = std::find_if (presetList.begin(), presetList.end(),
                                     [&] (const PresetListEntry& e) { return e.key == currentKey; });
    const auto index = found != presetList.end() ? (int) (found - presetList.begin()) : 0;
    const auto size = (int) presetList.size();
    const auto entryAt = [&] (int steps) -> const juce::String&
    {
        // The extra +size and %size wrap negative remainders. With 5 entries, index 0 and
        // direction -1, one step gives (0 + -1) % 5 = -1, then (-1 + 5) % 5 = 4, the last entry.
        return presetList[(size_t) (((index + (steps * direction) % size) % size + size) % size)].key;
    };

    // Up to size steps are tried, and the last of them lands on the current key itself. Only when
    // every candidate is in passOver is the plain one-step neighbour returned.
    for (int steps = 1; steps <= size; ++steps)
        if (! passOver.contains (entryAt (steps)))
            return entryAt (steps);

    return entryAt (1);
}

juce::String presetDisplayText (const juce::String& activeKey, bool slotDirty)
{
    // Example: "User/Warm" on a modified slot shows " Warm * ". An empty key shows " Default ".
    auto text = activeKey.isEmpty() ? juce::String() : presetNameOfKey (activeKey);

    if (text.isEmpty())
        text = "Default";

    if (slotDirty)
        text << " *";

    return " " + text + " ";
}

juce::String offeredPresetName (const juce::String& activeKey)
{
    // Only the exact default key gets "My Preset", so any other factory key offers its own name.
    if (activeKey.isEmpty() || activeKey == factoryDefaultPresetKey)
        return "My Preset";

    return presetNameOfKey (activeKey);
}
