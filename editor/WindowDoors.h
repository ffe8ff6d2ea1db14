#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

class BarButton;

// The doors between the window's parts, in one place. The window composes its parts and hands
// each one only the doors it uses; no part holds the window itself or a sibling part, and each
// widget is written only by the part that owns it.

// What a part may ask of the window it sits in.
class WindowOperations
{
public:
    virtual ~WindowOperations() = default;

    // The window as a component: parent of the parts' children, owner of their dialogs and menus.
    virtual juce::Component& component() noexcept = 0;
    // True from the first step of closing the window on; every later callback then does nothing.
    virtual bool isClosing() const noexcept = 0;
    // Restacks the window's layers (panels, top row, flashes, menus, a dialog) and sizes the dimmer.
    virtual void updateLayoutAndVisibility() = 0;

    // Wraps a step that runs later (a posted message, a timer, a dialog's answer or a menu row) so
    // that it does nothing once the window is gone or closing. The wrapper takes the arguments the
    // step takes (a dialog's answer, a menu row's key).
    template <typename Step>
    auto whileOpen (Step step)
    {
        juce::Component::SafePointer<juce::Component> safeWindow (&component());
        return [this, safeWindow, step = std::move (step)] (auto&&... arguments)
        {
            if (safeWindow != nullptr && ! isClosing())
                step (std::forward<decltype (arguments)> (arguments)...);
        };
    }
};

// The window's backdrop layers, which only the refresh object changes besides the window.
class Backdrop
{
public:
    virtual ~Backdrop() = default;

    // The dimmer below the top row while "Bypass" is on: faded, or set at once.
    virtual void showBypassDimmer (bool on, bool atOnce) = 0;
    // The mono background behind every child: faded, or set at once.
    virtual void showMonoBackground (bool mono, bool atOnce) = 0;
};

// Where button clicks go (the command dispatcher).
class ClickRouter
{
public:
    virtual ~ClickRouter() = default;

    // Listens to a button: a click flashes a bar button unless `flashes` is false, then runs `action`.
    virtual void listenTo (juce::Button& button, std::function<void()> action, bool flashes = true) = 0;
    // Acts as a click on the button does: the flash, then its action.
    virtual void actAsClicked (juce::Button& button) = 0;
};

// The in-window dialogs and the two call-out menus, as the parts see them (the overlay stack).
class OverlayHost
{
public:
    virtual ~OverlayHost() = default;

    // Puts the current dialog back above everything, with the focus if the window had it.
    virtual void raiseCurrentOverlay() = 0;

    virtual bool hasStateMenu() const noexcept = 0;
    virtual bool hasPresetMenu() const noexcept = 0;
    virtual void closeStateMenu() = 0;
    virtual void closePresetMenu() = 0;
    // A menu box the window just opened: watched for its closing, then held above the layers.
    virtual void watchMenu (juce::CallOutBox& box) = 0;
    virtual void holdStateMenu (juce::CallOutBox& box) = 0;
    virtual void holdPresetMenu (juce::CallOutBox& box) = 0;

    // The white flash over a clicked bar button.
    virtual void flashClickedButton (BarButton& button, float level) = 0;
};

// What the overlay stack tells the refresh object.
class MenuWatcher : public juce::ComponentListener
{
public:
    // The preset menu closed: "<", the name and ">" give up their hover locks.
    virtual void presetMenuClosed (bool windowClosing) = 0;
    // The last dialog closed: a bypassed window shows its dimmer again at once.
    virtual void dialogsClosed() = 0;
};

// What the refresh object offers the parts that change the plug-in's state themselves.
class StateRefresh
{
public:
    virtual ~StateRefresh() = default;

    // The preset display is rebuilt on the next poll.
    virtual void markPresetDisplayDirty() noexcept = 0;
    // Between these two the window's own parameter changes (an A/B switch or copy) are no edits.
    virtual void beginOwnChange() noexcept = 0;
    virtual void endOwnChange() noexcept = 0;
    // After a preset load: the controls no listener refreshes during it, the flash, the host.
    virtual void showLoadedPreset() = 0;
};

// While it lives, the window's own parameter changes do not mark the preset as edited.
class ScopedOwnChange
{
public:
    explicit ScopedOwnChange (StateRefresh& r) : refresh (r) { refresh.beginOwnChange(); }
    ~ScopedOwnChange() { refresh.endOwnChange(); }

private:
    StateRefresh& refresh;
    JUCE_DECLARE_NON_COPYABLE (ScopedOwnChange)
};

//==============================================================================
// Doors of single parts.

// "A" and "B" (the top bar).
class SlotButtons
{
public:
    virtual ~SlotButtons() = default;

    virtual void showActiveSlot (int slot) = 0;
    // Both buttons' hover highlights fade out.
    virtual void fadeSlotHighlights() = 0;
    // The white pulse over "A" (0) or "B" (1).
    virtual void flashSlotButton (int slot) = 0;
};

// "<", the preset name and ">" as the preset menu's anchor (the top bar).
class PresetMenuAnchor
{
public:
    virtual ~PresetMenuAnchor() = default;

    // The three keep their highlight while the menu shows.
    virtual void lockNavigationHighlights() = 0;
    // The window area the menu drops down from.
    virtual juce::Rectangle<int> presetMenuArea() const = 0;
};

// The "+" expander (the top bar).
class ExpanderButton
{
public:
    virtual ~ExpanderButton() = default;

    virtual bool isExpanderOpen() const = 0;
    // State and text at once, without a click.
    virtual void showExpanderAtOnce (bool open) = 0;
    // Switched as a click would (its click action runs), then its text crossfades.
    virtual void switchExpander (bool open) = 0;
};

// The "+" panel (the advanced controls).
class AdvancedPanelSwitch
{
public:
    virtual ~AdvancedPanelSwitch() = default;

    // The expander was clicked to open or close the panel.
    virtual void showAdvancedPanel (bool open) = 0;
};

// The A/B actions (the A/B controls).
class SlotSwitching
{
public:
    virtual ~SlotSwitching() = default;

    virtual void switchToSlot (int slot) = 0;
    virtual void showStateMenu (int slot, juce::Component& anchor) = 0;
};

// Preset stepping and the preset menu (the preset controls).
class PresetStepping
{
public:
    virtual ~PresetStepping() = default;

    virtual void stepPreset (int direction) = 0;
    virtual void togglePresetMenu() = 0;
};

// The window's copies of the slots' preset keys (the preset controls).
class PresetSlotKeys
{
public:
    virtual ~PresetSlotKeys() = default;

    // Copies a slot's key again from the comparison state.
    virtual void reloadSlotKey (int slot) = 0;
};

// The gain-reduction meter's release (the main face).
class GainReductionRelease
{
public:
    virtual ~GainReductionRelease() = default;

    virtual void setGainReductionRelease (float step) = 0;
};
