/*
 * Routes button clicks, command messages and the tuning-panel key to actions that were registered
 * earlier. Routes hold SafePointers, so a deleted button is skipped when listeners are removed and
 * matches no lookup. Commands map ids to actions, and each runs only if the KovDialog rules allow
 * it under shortcutState. Every entry point does nothing once the window is closing.
 */
#include "editor/CommandDispatch.h"

#include "ui/BarButton.h"

namespace
{
    constexpr float clickFlashLevel = 0.4f;
}

CommandDispatch::CommandDispatch (WindowOperations& w, OverlayHost& o, KovDialog::ShortcutTarget& s)
    : window (w), overlays (o), shortcuts (s)
{
}

CommandDispatch::~CommandDispatch()
{
    // Detaches from every button that is still alive, so none calls back into a destroyed
    // dispatcher.
    stopListening();
}

void CommandDispatch::listenTo (juce::Button& button, std::function<void()> action, bool flashes)
{
    button.addListener (this);
    // Registering a button twice adds a second route, but findRoute only ever returns the first
    // one.
    routes.push_back ({ &button, std::move (action), flashes });
}

void CommandDispatch::stopListening()
{
    for (auto& route : routes)
        if (auto* b = route.button.getComponent())
            b->removeListener (this);

    routes.clear();
}

void CommandDispatch::onCommand (EditorCommandId command, std::function<void()> action)
{
    // Replaces any earlier action for the same command.
    commands[command] = std::move (action);
}

void CommandDispatch::onTuningPanelKey (std::function<void()> action)
{
    tuningPanelKey = std::move (action);
}

void CommandDispatch::addKeyListener()
{
    shortcutKeys = std::make_unique<KovDialog::InfoKeyListener> (window.component());
    window.component().addKeyListener (shortcutKeys.get());
}

void CommandDispatch::removeKeyListener()
{
    if (shortcutKeys != nullptr)
        window.component().removeKeyListener (shortcutKeys.get());
    shortcutKeys.reset();
}

KovDialog::ShortcutState CommandDispatch::shortcutState() const
{
    KovDialog::ShortcutState state;
    state.textEntryActive = shortcuts.isTextEntryActive();
    state.shortcutsEnabled = shortcuts.areShortcutsEnabled();
    state.dialogOpen = shortcuts.isDialogOpen();
    // Reads as not latched while no key listener exists.
    state.deltaLatched = shortcutKeys != nullptr && shortcutKeys->isDeltaLatched();
    return state;
}

const CommandDispatch::Route* CommandDispatch::findRoute (const juce::Button* button) const
{
    for (const auto& route : routes)
        if (route.button.getComponent() == button)
            return &route;

    return nullptr;
}

void CommandDispatch::actAsClicked (juce::Button& button)
{
    buttonClicked (&button);
}

void CommandDispatch::buttonClicked (juce::Button* button)
{
    if (window.isClosing() || button == nullptr)
        return;

    const auto* route = findRoute (button);

    // A bar button with no route still flashes; only a route with flashes set to false suppresses
    // the flash.
    if (auto* bar = dynamic_cast<BarButton*> (button); bar != nullptr && (route == nullptr || route->flashes))
        overlays.flashClickedButton (*bar, clickFlashLevel);

    // A copy: the action may change what this dispatcher listens to.
    if (auto action = route != nullptr ? route->action : nullptr)
        action();
}

void CommandDispatch::handleCommandMessage (int commandId)
{
    if (window.isClosing())
        return;

    const auto command = static_cast<EditorCommandId> (commandId);
    const auto found = commands.find (command);
    // A registered but empty action is ignored too.
    if (found == commands.end() || found->second == nullptr)
        return;   // not one of ours

    if (! KovDialog::isCommandAllowedNow (command, shortcutState()))
        return;

    found->second();
}

bool CommandDispatch::keyPressed (const juce::KeyPress& key)
{
    if (window.isClosing())
        return false;

    if (! KovDialog::isTuningPanelKey (key, shortcuts.isTextEntryActive()))
        return false;

    if (tuningPanelKey != nullptr)
        tuningPanelKey();
    // The key counts as handled even when no action is set.
    return true;
}
