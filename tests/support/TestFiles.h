#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace trovanello::test
{
// The HOME folder the test main set up for this process.
inline juce::File testHome()
{
    return juce::File (juce::String::fromUTF8 (std::getenv ("HOME")));
}

// A fresh, empty folder inside the test HOME; removed when the object goes away.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (testHome().getChildFile ("scratch").getNonexistentChildFile ("folder", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};
} // namespace trovanello::test
