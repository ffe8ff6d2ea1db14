#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>
#include <vector>

// Tells cheaply whether a preset listing may be out of date, without listing again. Adding,
// removing or renaming a preset or a folder changes the modification time of the folder that
// holds it, so the times of the presets root and of every folder below it, read just before
// the listing, are enough to compare. A folder changed shortly before the reading is not
// trusted (file systems keep coarse times, and a second change within the same tick would
// leave its time as it was): such a stamp always reads as changed.
class PresetFolderStamp
{
public:
    // An empty stamp: never current.
    PresetFolderStamp() = default;

    // Reads the times of the root and of every folder below it, following links as the listing
    // does. Its cost grows with the number of entries, like a listing; read it when you list.
    static PresetFolderStamp read (const juce::File& presetsRoot);

    // True while no folder read into the stamp has changed, appeared or gone. Costs one status
    // query per folder.
    bool isCurrent() const;

private:
    struct Folder
    {
        std::filesystem::path path;
        std::optional<std::filesystem::file_time_type> modified;   // none: not there
    };

    static std::optional<std::filesystem::file_time_type> modificationTime (const std::filesystem::path& folder);

    std::vector<Folder> folders;
    bool trusted = false;
};
