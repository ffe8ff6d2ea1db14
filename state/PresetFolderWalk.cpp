#include "state/PresetFolderWalk.h"

#include "state/UntrustedXml.h"

#if ! JUCE_WINDOWS
 #include <dirent.h>
 #include <sys/stat.h>

 #include <set>
 #include <string>
 #include <string_view>
 #include <utility>
 #include <vector>
#endif

namespace
{
#if ! JUCE_WINDOWS
// A folder still to be read: its path as the file system takes it, and as keys show it.
struct PendingFolder
{
    std::string path;
    juce::String relativePath;   // empty for the root, else ending in "/"
};

using FolderIdentity = std::pair<dev_t, ino_t>;

// The framework's walk skips these too.
bool isOnlyDots (std::string_view name)
{
    return name.find_first_not_of ('.') == std::string_view::npos;
}

bool endsWithPresetExtension (std::string_view name)
{
    constexpr std::string_view extension (".kov");
    return name.size() >= extension.size() && name.substr (name.size() - extension.size()) == extension;
}
#endif
} // namespace

PresetFolderContents walkPresetFolders (const juce::File& presetsRoot)
{
    PresetFolderContents contents;

    if (! presetsRoot.isDirectory())
        return contents;

   #if JUCE_WINDOWS
    // File names are UTF-16 there and the framework converts them; a lone surrogate among them
    // becomes bytes that are not valid UTF-8.
    for (const auto& folder : presetsRoot.findChildFiles (juce::File::findDirectories, true, "*",
                                                          juce::File::FollowSymlinks::noCycles))
        if (holdsShortestFormUtf8 (folder.getRelativePathFrom (presetsRoot)))
            contents.folders.add (folder);

    for (const auto& file : presetsRoot.findChildFiles (juce::File::findFiles, true, "*.kov",
                                                        juce::File::FollowSymlinks::noCycles))
        if (const auto path = file.getRelativePathFrom (presetsRoot).replaceCharacter ('\\', '/'); holdsShortestFormUtf8 (path))
            contents.presetFiles.add (path);
   #else
    const std::string rootPath (presetsRoot.getFullPathName().toRawUTF8());
    const auto rootWithSeparator = juce::File::addTrailingSeparator (presetsRoot.getFullPathName());
    const auto folderAt = [&] (const juce::String& relativePath)
    {
        return juce::File::createFileWithoutCheckingPath (rootWithSeparator + relativePath.dropLastCharacters (1));
    };
    struct stat info {};

    if (::stat (rootPath.c_str(), &info) != 0)
        return contents;

    std::set<FolderIdentity> walked { { info.st_dev, info.st_ino } };
    std::vector<PendingFolder> plain { { rootPath, {} } }, linked;

    while (! plain.empty() || ! linked.empty())
    {
        // Linked folders wait until no plain one is left, so that a folder inside the tree is
        // walked under its own path, however the entries happen to be ordered.
        const auto fromLink = plain.empty();
        auto folder = fromLink ? std::move (linked.back()) : std::move (plain.back());
        (fromLink ? linked : plain).pop_back();

        if (fromLink)
        {
            if (::stat (folder.path.c_str(), &info) != 0 || ! walked.insert ({ info.st_dev, info.st_ino }).second)
                continue;

            contents.folders.add (folderAt (folder.relativePath));
        }

        auto* directory = ::opendir (folder.path.c_str());

        if (directory == nullptr)
            continue;

        while (const auto* entry = ::readdir (directory))
        {
            const std::string_view name (entry->d_name);

            if (isOnlyDots (name) || ! isShortestFormUtf8 (name.data(), name.size()))
                continue;

            const auto path = folder.path + "/" + std::string (name);
            const auto relativePath = folder.relativePath + juce::String::fromUTF8 (name.data(), (int) name.size());
            struct stat own {}, target {};

            if (::lstat (path.c_str(), &own) != 0)
                continue;

            const auto isLink = S_ISLNK (own.st_mode);
            const auto isFolder = isLink ? ::stat (path.c_str(), &target) == 0 && S_ISDIR (target.st_mode)
                                         : S_ISDIR (own.st_mode);

            if (! isFolder)
            {
                if (endsWithPresetExtension (name))
                    contents.presetFiles.add (relativePath);
            }
            else if (isLink)
            {
                linked.push_back ({ path, relativePath + "/" });
            }
            else if (walked.insert ({ own.st_dev, own.st_ino }).second)
            {
                plain.push_back ({ path, relativePath + "/" });
                contents.folders.add (folderAt (plain.back().relativePath));
            }
        }

        ::closedir (directory);
    }
   #endif

    return contents;
}
