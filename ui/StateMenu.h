#pragma once

#include "processor/ParameterIds.h"
#include "ui/BarButton.h"

#include <array>
#include <functional>

namespace KovDialog
{
    // Window-free rules of the state menu.
    namespace statemenu
    {
        constexpr int numRows = 4;
        constexpr int rowHeight = 32;
        constexpr int width = 160;
        constexpr int height = numRows * rowHeight;

        // Heights of the four rows stacked in a menu of `menuHeight`: 32 each while there is
        // room, then what is left (never below 0).
        std::array<int, numRows> rowHeights (int menuHeight);
    }

    // The right-click menu of an A/B slot: the first row (copy to the other slot), "Copy state",
    // "Paste state" and "Reset to default". The caller gives it every action, so it knows
    // nothing of the slots themselves; `onDone` runs after any row's action.
    class KovStateMenu : public juce::Component
    {
    public:
        KovStateMenu (const juce::String& firstText, bool pasteEnabled,
                      std::function<void()> onFirst, std::function<void()> onCopy,
                      std::function<void()> onPaste, std::function<void()> onReset,
                      std::function<void()> onDone);
        ~KovStateMenu() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        BarButton firstButton, copyButton, pasteButton, resetButton;
        std::function<void()> onDone;

    private:
        void wireRow (BarButton& row, std::function<void()> action);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovStateMenu)
    };
}

// One copied A/B slot, shared by every plug-in instance in the process so that a state copied
// in one window can be pasted in another. Hold `lock` while reading or writing any field; it
// is taken before any of the processor's own locks, never inside them.
struct StateClipboard
{
    juce::CriticalSection lock;
    juce::MemoryBlock stateData;            // a slot state block; empty until the first copy
    juce::String presetKey;                 // "Factory/Default" when the slot had none
    bool hasBaseline = false;
    TrackedValues baselineValues {};
};

// The process-wide clipboard, created on first use.
StateClipboard& getStateClipboard();
