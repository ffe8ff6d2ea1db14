#pragma once

#include <juce_core/juce_core.h>

#include <map>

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

    inline juce::StringArray temporaryFilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.tmp"))
            names.add (file.getRelativePathFrom (folder));

        return names;
    }
}
