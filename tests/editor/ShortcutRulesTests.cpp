/*
 * Tests the pure shortcut rules without a window. decideShortcut turns a key and a ShortcutState
 * into a decision with a consumed flag, an optional command and a latchDelta request.
 * isCommandAllowedNow gates commands that reach the window by the same state, and isTuningPanelKey
 * recognises the tuning key. The helpers build keys as the X11 peer delivers them, so a Ctrl
 * letter carries a control character and not the letter. Each test varies one thing (modifiers,
 * the delta latch, shortcuts off, text entry, an open dialog) and checks every field of the
 * decision.
 */
#include "ui/InfoKeyListener.h"

#include <gtest/gtest.h>

using namespace KovDialog;

namespace
{
    // Bit flags, so a case can combine modifiers with |; for example ctrl | shift is 3, and the
    // helpers test each bit on its own.
    enum Mods { none = 0, shift = 1, ctrl = 2, alt = 4 };

    // A key as the X11 peer delivers it: with Ctrl a letter's text is its control character.
    ShortcutKey x11Key (char letter, int mods)
    {
        ShortcutKey key;
        key.shift = (mods & shift) != 0;
        key.ctrl = (mods & ctrl) != 0;
        key.alt = (mods & alt) != 0;
        // Shift decides the case of the text the key would type, so 'a' with Shift gives 'A'.
        const auto typed = key.shift ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter)
                                     : juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter);
        // With Ctrl the character is the upper-case letter minus '@'; for example 'i' gives 'I'
        // (73) minus 64 = 9. A rule that matched letters by text alone would miss Ctrl keys.
        key.character = key.ctrl ? (juce::juce_wchar) (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter) - '@')
                                 : typed;
        // With Ctrl the key code stays the lower-case letter while the text is a control
        // character; without Ctrl the key code equals the typed character.
        key.keyCode = key.ctrl ? juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter) : (int) typed;
        return key;
    }

    // An arrow carries only a key code and modifiers; its character is left as ShortcutKey's
    // default.
    ShortcutKey arrow (int keyCode, int mods)
    {
        ShortcutKey key;
        key.keyCode = keyCode;
        key.shift = (mods & shift) != 0;
        key.ctrl = (mods & ctrl) != 0;
        key.alt = (mods & alt) != 0;
        return key;
    }

    // Shorthand for checks that care only about which command is chosen; the state defaults to a
    // default-constructed ShortcutState.
    std::optional<EditorCommandId> commandOf (const ShortcutKey& key, const ShortcutState& state = {})
    {
        return decideShortcut (key, state).command;
    }
}

TEST (ShortcutRules, LettersActPlainWithShiftOrAltButNotWithCtrl)
{
    const std::pair<char, EditorCommandId> letters[] {
        { 'i', EditorCommandId::toggleExpander }, { 'a', EditorCommandId::switchAB },
        { 'b', EditorCommandId::toggleBypass }, { 'c', EditorCommandId::copyAB },
        { 'p', EditorCommandId::showPresetMenu },
    };

    for (const auto& [letter, command] : letters)
    {
        // Shift and Alt, alone or together, must not stop a letter from acting.
        for (const int mods : { (int) none, (int) shift, (int) alt, shift | alt })
        {
            const auto d = decideShortcut (x11Key (letter, mods), {});
            EXPECT_TRUE (d.consumed) << letter << " mods " << mods;
            EXPECT_EQ (d.command, command) << letter << " mods " << mods;
        }

        // Any combination that includes Ctrl leaves the letter unconsumed and without a command.
        for (const int mods : { (int) ctrl, ctrl | shift, ctrl | alt })
        {
            const auto d = decideShortcut (x11Key (letter, mods), {});
            EXPECT_FALSE (d.consumed) << letter << " mods " << mods;
            EXPECT_FALSE (d.command.has_value()) << letter << " mods " << mods;
        }
    }
}

TEST (ShortcutRules, DeltaWithEachModifierAndItsLatch)
{
    struct Case { int mods; bool acts; };
    // Unlike the other letters, D acts only plain or with Shift; Alt blocks it as well as Ctrl.
    const Case cases[] { { none, true }, { shift, true }, { ctrl, false }, { alt, false }, { ctrl | shift, false }, { alt | shift, false } };

    for (const auto& c : cases)
    {
        const auto d = decideShortcut (x11Key ('d', c.mods), {});
        EXPECT_EQ (d.command.has_value(), c.acts) << c.mods;
        // Every press that acts also asks the caller to latch delta, and consumed matches acts
        // exactly.
        EXPECT_EQ (d.latchDelta, c.acts) << c.mods;
        EXPECT_EQ (d.consumed, c.acts) << c.mods;
        if (c.acts)
        {
            EXPECT_EQ (*d.command, EditorCommandId::toggleDelta);
        }
    }

    // Auto-repeat while latched: consumed, nothing done.
    ShortcutState latched;
    // With the latch already set, another D press such as a key repeat is swallowed without
    // toggling delta again or asking for a new latch.
    latched.deltaLatched = true;
    const auto repeat = decideShortcut (x11Key ('d', none), latched);
    EXPECT_TRUE (repeat.consumed);
    EXPECT_FALSE (repeat.command.has_value());
    EXPECT_FALSE (repeat.latchDelta);
}

TEST (ShortcutRules, ArrowsStepPresetsOnlyWithShift)
{
    // Only Shift with Left or Right steps presets. Plain or Alt arrows, Shift with other arrows,
    // and unmapped letters such as Shift X give no command.
    EXPECT_EQ (commandOf (arrow (juce::KeyPress::rightKey, shift)), EditorCommandId::nextPreset);
    EXPECT_EQ (commandOf (arrow (juce::KeyPress::leftKey, shift)), EditorCommandId::previousPreset);
    EXPECT_FALSE (commandOf (arrow (juce::KeyPress::rightKey, none)).has_value());
    EXPECT_FALSE (commandOf (arrow (juce::KeyPress::leftKey, alt)).has_value());
    EXPECT_FALSE (commandOf (arrow (juce::KeyPress::upKey, shift)).has_value());
    EXPECT_FALSE (commandOf (x11Key ('x', shift)).has_value());
}

TEST (ShortcutRules, NothingActsWithShortcutsOffOrWhileTyping)
{
    ShortcutState off;
    off.shortcutsEnabled = false;
    ShortcutState typing;
    typing.textEntryActive = true;

    // Both gating states are tried against every shortcut key, Shift-Right included; none may be
    // consumed, give a command or ask for the latch.
    for (const auto& state : { off, typing })
        for (const auto& key : { x11Key ('i', none), x11Key ('a', none), x11Key ('b', none), x11Key ('c', none),
                                 x11Key ('p', none), x11Key ('d', none), arrow (juce::KeyPress::rightKey, shift) })
        {
            const auto d = decideShortcut (key, state);
            EXPECT_FALSE (d.consumed);
            EXPECT_FALSE (d.command.has_value());
            EXPECT_FALSE (d.latchDelta);
        }
}

TEST (ShortcutRules, UnderADialogOnlyExpanderBypassAndCopyAct)
{
    ShortcutState dialog;
    dialog.dialogOpen = true;

    // With a dialog open, the I, B and C letters still act.
    EXPECT_EQ (commandOf (x11Key ('i', none), dialog), EditorCommandId::toggleExpander);
    EXPECT_EQ (commandOf (x11Key ('b', none), dialog), EditorCommandId::toggleBypass);
    EXPECT_EQ (commandOf (x11Key ('c', none), dialog), EditorCommandId::copyAB);

    // Under a dialog the switch, preset menu, delta and preset-step keys are not consumed at all.
    // D is tried plain and with Shift because both act when no dialog is open.
    for (const auto& key : { x11Key ('a', none), x11Key ('p', none), x11Key ('d', none), x11Key ('d', shift),
                             arrow (juce::KeyPress::rightKey, shift), arrow (juce::KeyPress::leftKey, shift) })
    {
        const auto d = decideShortcut (key, dialog);
        EXPECT_FALSE (d.consumed);
        EXPECT_FALSE (d.command.has_value());
    }
}

TEST (ShortcutRules, CommandsReachingTheWindowAreGatedTheSameWay)
{
    ShortcutState open, dialog, off, typing;
    dialog.dialogOpen = true;
    off.shortcutsEnabled = false;
    typing.textEntryActive = true;

    struct Case { EditorCommandId command; bool open, dialog, off, typing; };
    // Columns are open, dialog, off and typing. Delta is the only command refused when shortcuts
    // are off or text is being typed, and only the first three pass under a dialog.
    const Case cases[] {
        { EditorCommandId::toggleExpander, true, true, true, true },
        { EditorCommandId::toggleBypass, true, true, true, true },
        { EditorCommandId::copyAB, true, true, true, true },
        { EditorCommandId::switchAB, true, false, true, true },
        { EditorCommandId::showPresetMenu, true, false, true, true },
        { EditorCommandId::nextPreset, true, false, true, true },
        { EditorCommandId::previousPreset, true, false, true, true },
        { EditorCommandId::toggleDelta, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isCommandAllowedNow (c.command, open), c.open) << (int) c.command;
        EXPECT_EQ (isCommandAllowedNow (c.command, dialog), c.dialog) << (int) c.command;
        EXPECT_EQ (isCommandAllowedNow (c.command, off), c.off) << (int) c.command;
        EXPECT_EQ (isCommandAllowedNow (c.command, typing), c.typing) << (int) c.command;
    }
}

TEST (ShortcutRules, TuningKeyWithAnyModifierButNotWhileTyping)
{
    const auto g = juce::KeyPress ('g', juce::ModifierKeys(), 'g');
    const auto shiftG = juce::KeyPress ('G', juce::ModifierKeys::shiftModifier, 'G');
    // Ctrl-G carries the text 7, so the tuning key must be recognised by its key code and not by
    // its text. A true second argument refuses all three forms.
    const auto ctrlG = juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier, 7);   // X11: text is BEL

    for (const auto& key : { g, shiftG, ctrlG })
    {
        EXPECT_TRUE (isTuningPanelKey (key, false));
        EXPECT_FALSE (isTuningPanelKey (key, true));
    }

    // A different letter is refused even when no text is being typed.
    EXPECT_FALSE (isTuningPanelKey (juce::KeyPress ('h', juce::ModifierKeys(), 'h'), false));
}
