#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>
#include <vector>

// Tells cheaply whether a preset listing may be out of date, without listing again. Adding,
// removing or renaming a preset or a folder changes the modification time of the folder that
// holds it, so the times of the presets root and of every folder below it, read just before
// the listing, are enough to compare.
//
// File systems keep coarse times: a folder that changed shortly before the reading may change
// again within the same step of its clock without its time moving. Such a stamp reads as
// current only until that step is surely over, then once as changed, so one more listing
// catches what the times could not show.
class PresetFolderStamp
{
public:
    using Time = std::filesystem::file_time_type;

    // An empty stamp: never current.
    PresetFolderStamp() = default;

    // Reads the times of the root and of every folder below it, following links as the listing
    // does. Its cost grows with the number of entries, like a listing; read it when you list.
    // `now` is the file system clock's present (tests give their own).
    static PresetFolderStamp read (const juce::File& presetsRoot, Time now = Time::clock::now());

    // True while no folder read into the stamp has changed, appeared or gone, and no clock step
    // of a fresh folder has passed since. Costs one status query per folder.
    bool isCurrent (Time now = Time::clock::now()) const;

private:
    struct Folder
    {
        std::filesystem::path path;
        std::optional<Time> modified;   // none: not there
    };

    static std::optional<Time> modificationTime (const std::filesystem::path& folder);

    std::vector<Folder> folders;   // none in an empty stamp; a read one holds the root at least
    std::optional<Time> listAgainFrom;   // set when a folder was fresh at the reading
};
