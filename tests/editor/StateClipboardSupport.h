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
            stateData = c.stateData;
            presetKey = c.presetKey;
            dirty = c.dirty;
            hasBaseline = c.hasBaseline;
            baselineValues = c.baselineValues;
        }

        ~ClipboardRestorer()
        {
            auto& c = getStateClipboard();
            const juce::ScopedLock lock (c.lock);
            c.stateData = stateData;
            c.presetKey = presetKey;
            c.dirty = dirty;
            c.hasBaseline = hasBaseline;
            c.baselineValues = baselineValues;
        }

    private:
        juce::MemoryBlock stateData;
        juce::String presetKey;
        bool dirty = false, hasBaseline = false;
        TrackedValues baselineValues {};
    };
}
