/*
 * Turns keys that reach the plug-in window unconsumed into editor commands. ShortcutKey::from
 * reduces a KeyPress to its character, key code and modifiers. decideShortcut maps that key and
 * the window's state (text entry, the shortcut switch, an open dialog, the D latch) to a decision.
 * InfoKeyListener::keyPressed reads that state from the window through ShortcutTarget, runs any
 * command at once and reports whether the key was consumed. The D latch it sets is cleared by
 * keyStateChanged once D is physically up, or by globalFocusChanged when the focus leaves the
 * window, so one held D toggles delta once.
 */
#include "ui/InfoKeyListener.h"

namespace KovDialog
{
ShortcutKey ShortcutKey::from (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return { key.getTextCharacter(), key.getKeyCode(), mods.isShiftDown(), mods.isCtrlDown(), mods.isAltDown() };
}

ShortcutDecision decideShortcut (const ShortcutKey& key, const ShortcutState& state)
{
    ShortcutDecision none;

    // While typing or with shortcuts off nothing is consumed, so keyPressed returns false and the
    // key goes on to other listeners.
    if (state.textEntryActive || ! state.shortcutsEnabled)
        return none;

    // Letters match in either case, and only D checks Ctrl or Alt, so Shift+B still toggles
    // bypass.
    const auto upper = juce::CharacterFunctions::toUpperCase (key.character);

    auto act = [] (EditorCommandId command)
    {
        ShortcutDecision d;
        d.consumed = true;
        d.command = command;
        return d;
    };

    switch (upper)
    {
        case 'I': return act (EditorCommandId::toggleExpander);
        case 'B': return act (EditorCommandId::toggleBypass);
        case 'C': return act (EditorCommandId::copyAB);
        // Behind a dialog, A and P are refused and also left unconsumed.
        case 'A': return state.dialogOpen ? none : act (EditorCommandId::switchAB);
        case 'P': return state.dialogOpen ? none : act (EditorCommandId::showPresetMenu);

        case 'D':
        {
            if (key.ctrl || key.alt || state.dialogOpen)
                return none;

            // An auto-repeat of a held D is consumed with no command, so the delta toggles once
            // per physical press.
            if (state.deltaLatched)
            {
                ShortcutDecision swallowed;
                swallowed.consumed = true;
                return swallowed;
            }

            auto d = act (EditorCommandId::toggleDelta);
            d.latchDelta = true;
            return d;
        }

        default: break;
    }

    // Only Shift with an arrow steps presets; plain arrows fall through unconsumed.
    if (! key.shift || state.dialogOpen)
        return none;

    if (key.keyCode == juce::KeyPress::rightKey)
        return act (EditorCommandId::nextPreset);

    if (key.keyCode == juce::KeyPress::leftKey)
        return act (EditorCommandId::previousPreset);

    return none;
}

bool isCommandAllowedNow (EditorCommandId command, const ShortcutState& state)
{
    switch (command)
    {
        case EditorCommandId::toggleDelta:
            return state.shortcutsEnabled && ! state.textEntryActive && ! state.dialogOpen;

        case EditorCommandId::switchAB:
        case EditorCommandId::showPresetMenu:
        case EditorCommandId::nextPreset:
        case EditorCommandId::previousPreset:
            return ! state.dialogOpen;

        case EditorCommandId::toggleExpander:
        case EditorCommandId::toggleBypass:
        case EditorCommandId::copyAB:
            return true;
    }

    // Reached only for a value outside the enum, such as an int cast to it.
    return false;
}

bool isTuningPanelKey (const juce::KeyPress& key, bool textEntryActive)
{
    const auto code = key.getKeyCode();
    // No modifier is checked, so Ctrl+G and Shift+G count as well.
    return ! textEntryActive && (code == 'g' || code == 'G');
}

//==============================================================================
InfoKeyListener::InfoKeyListener (juce::Component& window)
    : editorRef (&window)
{
    jassert (dynamic_cast<ShortcutTarget*> (&window) != nullptr);

    isDKeyDown = []
    {
        return juce::KeyPress::isKeyCurrentlyDown ('d') || juce::KeyPress::isKeyCurrentlyDown ('D');
    };

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

InfoKeyListener::~InfoKeyListener()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void InfoKeyListener::globalFocusChanged (juce::Component* focused)
{
    auto* window = editorRef.getComponent();

    // Focus on the window or inside it keeps the latch; no focus or focus on any other component
    // clears it.
    if (window == nullptr || focused == nullptr || ! (focused == window || window->isParentOf (focused)))
        dLatch = false;
}

bool InfoKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* target = dynamic_cast<ShortcutTarget*> (editorRef.getComponent());

    if (target == nullptr)
        return false;

    ShortcutState state;
    state.textEntryActive = target->isTextEntryActive();
    state.shortcutsEnabled = target->areShortcutsEnabled();
    state.dialogOpen = target->isDialogOpen();
    state.deltaLatched = dLatch;

    const auto decision = decideShortcut (ShortcutKey::from (key), state);

    if (decision.latchDelta)
        dLatch = true;

    if (decision.command.has_value())
        target->runShortcutCommand (*decision.command);

    return decision.consumed;
}

bool InfoKeyListener::keyStateChanged (bool, juce::Component*)
{
    // This runs when any key goes up or down, but the latch clears only once D itself is up, so
    // releasing Shift while D is held keeps it.
    if (isDKeyDown == nullptr || ! isDKeyDown())
        dLatch = false;

    return false;
}
}
