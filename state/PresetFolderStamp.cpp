#include "state/PresetFolderStamp.h"

#include "state/PresetFolderWalk.h"

#include <algorithm>
#include <system_error>

namespace
{
    // Longer than the coarsest modification-time step of a common file system (two seconds).
    constexpr auto coarsestTimeStep = std::chrono::seconds (3);

    std::filesystem::path toPath (const juce::File& file)
    {
        return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
    }
}

std::optional<PresetFolderStamp::Time> PresetFolderStamp::modificationTime (const std::filesystem::path& folder)
{
    std::error_code error;

    if (! std::filesystem::is_directory (folder, error) || error)
        return std::nullopt;

    const auto time = std::filesystem::last_write_time (folder, error);

    if (error)
        return std::nullopt;

    return time;
}

PresetFolderStamp PresetFolderStamp::read (const juce::File& presetsRoot, Time now)
{
    PresetFolderStamp stamp;
    stamp.folders.push_back ({ toPath (presetsRoot), modificationTime (toPath (presetsRoot)) });

    // The listing's own walk, so a folder reached through a link is watched too.
    for (const auto& folder : walkPresetFolders (presetsRoot).folders)
    {
        const auto path = toPath (folder);
        stamp.folders.push_back ({ path, modificationTime (path) });
    }

    for (const auto& folder : stamp.folders)
        if (folder.modified.has_value() && now < *folder.modified + coarsestTimeStep)
            stamp.listAgainFrom = std::max (stamp.listAgainFrom.value_or (now), *folder.modified + coarsestTimeStep);

    return stamp;
}

bool PresetFolderStamp::isCurrent (Time now) const
{
    if (folders.empty())
        return false;

    for (const auto& folder : folders)
        if (modificationTime (folder.path) != folder.modified)
            return false;

    // Past the clock step of a change made just before the reading, unchanged times prove
    // nothing about that step: list once more.
    return ! listAgainFrom.has_value() || now < *listAgainFrom;
}
