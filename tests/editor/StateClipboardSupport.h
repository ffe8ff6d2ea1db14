#pragma once

#include "ui/StateMenu.h"

namespace editortest
{
    // Puts the process-wide clipboard back as it was, so the order of tests does not matter.
    class ClipboardRestorer
    {
    public:
        ClipboardRestorer()
        {
            auto& c = getStateClipboard();
            const juce::ScopedLock lock (c.lock);
            stateData = juce::MemoryBlock (c.stateData); // an empty block's copy assignment hands memcpy null
            presetKey = c.presetKey;
            hasBaseline = c.hasBaseline;
            baselineValues = c.baselineValues;
        }

        ~ClipboardRestorer()
        {
            auto& c = getStateClipboard();
            const juce::ScopedLock lock (c.lock);
            c.stateData = juce::MemoryBlock (stateData);
            c.presetKey = presetKey;
            c.hasBaseline = hasBaseline;
            c.baselineValues = baselineValues;
        }

    private:
        juce::MemoryBlock stateData;
        juce::String presetKey;
        bool hasBaseline = false;
        TrackedValues baselineValues {};
    };
}
