#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

    // Files whose names hold bytes that are not valid UTF-8, as another system or a damaged disk
    // leaves them. Made and removed through their bytes alone: the framework's own directory
    // walk writes past the string it makes of some such names (one starting with C0 80), so each
    // is gone before anything of the framework lists its folder again.
    class FilesWithRawNames
    {
    public:
        FilesWithRawNames() = default;
        FilesWithRawNames (const FilesWithRawNames&) = delete;
        FilesWithRawNames& operator= (const FilesWithRawNames&) = delete;

        ~FilesWithRawNames()
        {
            for (const auto& path : madeBelow)
            {
                std::error_code ignored;
                std::filesystem::remove_all (path, ignored);
            }
        }

        // Writes the text at folder / rawPath ("/" between folders, each made as needed).
        void write (const juce::File& folder, const std::string& rawPath, const juce::String& text)
        {
            const std::filesystem::path base (folder.getFullPathName().toStdString());
            const std::filesystem::path relative (rawPath);
            const auto target = base / relative;
            std::filesystem::create_directories (target.parent_path());
            std::ofstream (target, std::ios::binary) << text.toStdString();
            madeBelow.push_back (base / *relative.begin());
        }

    private:
        std::vector<std::filesystem::path> madeBelow;
    };

    struct NameNotUtf8
    {
        const char* what;
        std::string bytes;
        bool decodesToAsManyBytes;   // the framework can make a string of it without writing past it
    };

    // Preset names (without ".kov") that are not valid UTF-8, and what each holds.
    inline std::vector<NameNotUtf8> presetNamesNotUtf8()
    {
        return { { "a lone surrogate (ED A0 80)", "Lone \xED\xA0\x80", true },
                 { "a code point above U+10FFFF (F4 90 80 80)", "Beyond \xF4\x90\x80\x80", true },
                 { "bytes no UTF-8 holds (FF FE)", "Bytes \xFF\xFE", true },
                 { "an overlong '<' (C0 BC)", "Overlong \xC0\xBC", false },
                 { "an overlong NUL first (C0 80)", "\xC0\x80" + std::string (200, 'a'), false } };
    }

    inline juce::StringArray temporaryFilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.tmp"))
            names.add (file.getRelativePathFrom (folder));

        return names;
    }
}
