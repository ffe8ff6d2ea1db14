#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The window's single-key shortcuts: which key gives which command, when a key may act at all,
// and the listener that hands the command to the window.

// Commands the shortcut listener sends to the window's handleCommandMessage.
enum class EditorCommandId : int
{
    toggleExpander = 0x4b560001,
    switchAB,
    toggleBypass,
    copyAB,
    showPresetMenu,
    nextPreset,
    previousPreset,
    toggleDelta
};

namespace KovDialog
{
    // One key press as the shortcut rules read it. Under X11 a letter typed with Ctrl arrives with
    // its control character as text (Ctrl+I a tab), so Ctrl+letter never reads as the letter.
    struct ShortcutKey
    {
        juce::juce_wchar character = 0;
        int keyCode = 0;
        bool shift = false, ctrl = false, alt = false;

        static ShortcutKey from (const juce::KeyPress& key);
    };

    // What the window reports when a key arrives.
    struct ShortcutState
    {
        bool textEntryActive = false;   // a text field has the focus chain
        bool shortcutsEnabled = true;   // the SHORTCUTS button
        bool dialogOpen = false;        // an in-window dialog is shown
        bool deltaLatched = false;      // D already acted and has not been released
    };

    struct ShortcutDecision
    {
        bool consumed = false;
        std::optional<EditorCommandId> command;
        bool latchDelta = false;        // D acted: swallow its auto-repeats until it is released
    };

    // The shortcut rules: key and state in, command (or none) out.
    ShortcutDecision decideShortcut (const ShortcutKey& key, const ShortcutState& state);

    // Whether a command that reached the window may run now. The slot switch, the preset menu and
    // preset stepping wait while a dialog is open: behind a dialog they would change what the
    // dialog is about to act on. Delta also needs shortcuts on and no text field focused.
    bool isCommandAllowedNow (EditorCommandId command, const ShortcutState& state);

    // G opens the tuning panel with any modifier, shortcuts on or off, but not while typing.
    bool isTuningPanelKey (const juce::KeyPress& key, bool textEntryActive);

    // The window the shortcut listener serves.
    class ShortcutTarget
    {
    public:
        virtual ~ShortcutTarget() = default;
        virtual bool isTextEntryActive() = 0;
        virtual bool areShortcutsEnabled() = 0;
        virtual bool isDialogOpen() = 0;
        // Runs the command at once, on the caller's stack.
        virtual void runShortcutCommand (EditorCommandId command) = 0;
    };

    // Registered on the window: gets the keys no focused child consumed and turns them into
    // commands by the rules above. It does not keep the window alive.
    class InfoKeyListener : public juce::KeyListener,
                            private juce::FocusChangeListener
    {
    public:
        // `window` must also be a ShortcutTarget.
        explicit InfoKeyListener (juce::Component& window);
        ~InfoKeyListener() override;

        bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

        bool isDeltaLatched() const noexcept { return dLatch; }

        // The physical state of the D key; X11 reports it only for real key events, so tests
        // replace it.
        std::function<bool()> isDKeyDown;

    private:
        // A D released while the focus is elsewhere (another window, the host) never reaches the
        // window: the latch goes when the focus leaves, or the next press of D would be swallowed.
        void globalFocusChanged (juce::Component* focusedComponent) override;

        juce::Component::SafePointer<juce::Component> editorRef;
        bool dLatch = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoKeyListener)
    };
}
