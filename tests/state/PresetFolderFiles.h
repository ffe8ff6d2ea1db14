#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

// Small views of preset folders for tests: file bytes, whole trees and stray temporary files.
namespace presetfiles
{
    // Writes a fixture file, creating its folders first (replaceWithText does not).
    inline void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);   // line ends exactly as given
    }

    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Every file below a folder (hidden ones included), by relative path, with its bytes.
    inline std::map<juce::String, juce::MemoryBlock> snapshotTree (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> tree;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            tree[file.getRelativePathFrom (folder)] = bytesOf (file);

        return tree;
    }

    // Sets the modification time of a folder and of every folder below it (an hour ago unless
    // given) and returns it, so a test can tell "the folder changed" from "time went by".
    inline std::filesystem::file_time_type ageFolders (const juce::File& root,
                                                       std::optional<std::filesystem::file_time_type> at = {})
    {
        const auto time = at.value_or (std::filesystem::file_time_type::clock::now() - std::chrono::hours (1));
        const auto setTime = [time] (const juce::File& folder)
        {
            std::error_code error;
            std::filesystem::last_write_time (std::filesystem::u8path (folder.getFullPathName().toRawUTF8()), time, error);
        };

        setTime (root);
        for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true, "*",
                                                       juce::File::FollowSymlinks::noCycles))
            setTime (folder);

        return time;
    }

    inline juce::StringArray temporaryFilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.tmp"))
            names.add (file.getRelativePathFrom (folder));

        return names;
    }
}
