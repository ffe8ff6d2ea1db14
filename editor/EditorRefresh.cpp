/*
 * Keeps the window in step with changes from outside it. parameterChanged only stores flags.
 * handleAsyncUpdate clears each flag with exchange as it reads it, so any number of raises between
 * polls costs one refresh. timerCallback compares counters and channel counts with the last values
 * seen. The construction calls must run in order: trackParameters fills the id list that the
 * listener add and remove both use, and rememberStateCounter sets the baseline before start. Every
 * callback returns early once the window is closing.
 */
#include "editor/EditorRefresh.h"

#include "editor/panels/AdvancedControls.h"
#include "editor/panels/InfoPanel.h"
#include "editor/face/MainFace.h"
#include "editor/OverlayStack.h"
#include "editor/presets/PresetControls.h"
#include "editor/ProcessorDoors.h"
#include "editor/face/TopBar.h"
#include "processor/ParameterIds.h"
#include "state/ComparisonState.h"

EditorRefresh::EditorRefresh (WindowOperations& w, Backdrop& b, ParameterDoor& p, PluginFlags& f, const ComparisonState& c,
                              Parts refreshed)
    : messagePoller ([this] { handleAsyncUpdate(); }),
      window (w), backdrop (b), parameters (p), flags (f), comparison (c), parts (refreshed)
{
}

EditorRefresh::~EditorRefresh()
{
    // Both the poll and the 100 ms timer are stopped, so neither fires into a destroyed object.
    stopPolling();
    juce::Timer::stopTimer();
}

void EditorRefresh::raise (std::atomic<bool>& flag) noexcept
{
    // The flag is set before the poller's request, so a poll woken by that request finds it.
    flag.store (true, std::memory_order_release);
    messagePoller.raise();
}

void EditorRefresh::markPresetDisplayDirty() noexcept
{
    raise (state.presetDisplayDirty);
}

void EditorRefresh::beginOwnChange() noexcept
{
    // The count nests: during the editor's own changes it stays above zero, and those changes do
    // not mark the state modified.
    state.updateSuppressionCount.fetch_add (1);
}

void EditorRefresh::endOwnChange() noexcept
{
    state.updateSuppressionCount.fetch_sub (1);
}

void EditorRefresh::trackParameters()
{
    // The ids are copied once, so adding and removing listeners use the same list.
    parameterIds.assign (TrackedParameterIds.begin(), TrackedParameterIds.end());
}

void EditorRefresh::addParameterListeners()
{
    parameters.addListener (parameterIds, *this);
}

void EditorRefresh::removeParameterListeners()
{
    parameters.removeListener (parameterIds, *this);
}

void EditorRefresh::rememberStateCounter()
{
    // Taken as a baseline, so the first timer tick does not treat the existing state as a change.
    state.lastStateChangeCounter = flags.stateChangeCounter();
    state.lastSlotChangeCounter = comparison.getSlotChangeCounter();
}

void EditorRefresh::start()
{
    // The poll runs about 60 times a second; the slower timer handles the polled checks.
    messagePoller.startTimer (16);
    juce::Timer::startTimer (100);
}

void EditorRefresh::stopPolling()
{
    messagePoller.stopTimer();
    messagePoller.clearRequest();
}

void EditorRefresh::stopTimer100()
{
    juce::Timer::stopTimer();
}

//==============================================================================
void EditorRefresh::parameterChanged (const juce::String& id, float newValue)
{
    if (window.isClosing())
        return;

    // Checked before the preset-load test, so the oversampling hold-off still refreshes during a
    // load.
    if (id == "Oversampling")
        raise (state.oversamplingChanged);

    // A preset load refreshes everything itself when it ends.
    if (parts.presets.isLoadInProgress())
        return;

    if (id == "Bypass")
    {
        // The bypass value is stored before the flag is raised, so the poll reads the matching
        // state.
        state.bypassOn.store (newValue > 0.5f, std::memory_order_release);
        raise (state.bypassChanged);
        return;
    }

    if (id == "SafeLimiterMode")
        raise (state.safeModeChanged);
    else if (id == "ClipMode")
        messagePoller.raise();
    else if (id == "DualMono")
        raise (state.dualMonoChanged);
    else if (id == "MSPostClip")
        raise (state.midSideChanged);

    // For example, a change made while the count is 1 is the editor's own, and does not mark the
    // preset display modified.
    if (state.updateSuppressionCount.load() <= 0)
        raise (state.stateModified);
}

void EditorRefresh::handleAsyncUpdate()
{
    if (window.isClosing())
        return;

    if (state.oversamplingChanged.exchange (false))
        parts.advanced.updateOversamplingHoldOff();

    if (state.bypassChanged.exchange (false))
    {
        const bool on = state.bypassOn.load();
        window.updateLayoutAndVisibility();

        // Under a dialog only the state is recorded; the last dialog closing shows the dimmer.
        if (! parts.overlays.isDialogOpen())
            backdrop.showBypassDimmer (on, false);
    }

    if (state.safeModeChanged.exchange (false))
        parts.advanced.showSafeLimiterMode();

    if (state.dualMonoChanged.exchange (false))
        updateChannelLayoutControls();

    if (state.midSideChanged.exchange (false))
        parts.advanced.showMidSidePlacement();

    // These two are refreshed on every pass, whether or not anything was flagged.
    parts.advanced.showOversamplingChoice();
    parts.mainFace.showClipMode();

    // A modification becomes a display refresh that is consumed just below, in the same pass.
    if (state.stateModified.exchange (false))
        markPresetDisplayDirty();

    if (state.presetDisplayDirty.exchange (false))
        updatePresetDisplay();
}

void EditorRefresh::timerCallback()
{
    if (window.isClosing())
        return;

    checkBusLayout();
    parts.advanced.updateOversamplingHoldOff();
    parts.presets.clearPassedReopenGuard();
    parts.advanced.showDeltaListen();

    const auto counter = flags.stateChangeCounter();

    // A counter change during a load is left unrecorded, so the first tick after the load ends
    // picks it up.
    if (! parts.presets.isLoadInProgress() && counter != state.lastStateChangeCounter)
    {
        state.lastStateChangeCounter = counter;
        // Read after the state counter, which moves after it: it has moved too when it should.
        const auto slotCounter = comparison.getSlotChangeCounter();
        const bool slotsChanged = slotCounter != state.lastSlotChangeCounter;
        state.lastSlotChangeCounter = slotCounter;

        parts.presets.reloadSlotKeys();
        const bool listChanged = parts.presets.refreshPresetListIfFolderChanged();
        markPresetDisplayDirty();
        // "A" and "B" show the slot that is live, also after a change made elsewhere (a host restore).
        parts.topBar.showActiveSlot (comparison.activeSlot() == 0 ? 0 : 1);

        // The menu's rows show the list and the active slot's key, not the modified marks: a mark
        // alone (host automation of "Bypass" moves it at every toggle) leaves the menu open.
        if ((slotsChanged || listChanged) && parts.overlays.hasPresetMenu())
            parts.overlays.closePresetMenu();

        window.updateLayoutAndVisibility();
    }
}

void EditorRefresh::checkBusLayout()
{
    const int inputs = flags.totalInputChannels();
    const int outputs = flags.totalOutputChannels();

    // The starting values of -1 make the first check always refresh the controls.
    if (inputs != state.lastTotalInputChannels || outputs != state.lastTotalOutputChannels)
    {
        state.lastTotalInputChannels = inputs;
        state.lastTotalOutputChannels = outputs;
        updateChannelLayoutControls();
    }
}

bool EditorRefresh::isStereoLayout() const
{
    return flags.isStereoLayout();
}

void EditorRefresh::updateChannelLayoutControls()
{
    parts.advanced.showDualMonoForLayout (isStereoLayout());
    updateMidSideControls();
    // The construction form, resetMonoBackground, passes true here where this one passes false.
    backdrop.showMonoBackground (! isStereoLayout(), false);
}

void EditorRefresh::updateMidSideControls()
{
    const bool stereo = isStereoLayout();
    parts.mainFace.showChannelLayout (stereo);
    parts.advanced.showMidSideForLayout (stereo);
}

void EditorRefresh::updatePresetDisplay()
{
    parts.topBar.showPresetName (parts.presets.displayText());
}

void EditorRefresh::showLoadedPreset()
{
    markPresetDisplayDirty();
    updateChannelLayoutControls();
    parts.advanced.showModesAfterPresetLoad();
    parts.topBar.pulseLoadFlash();
    window.updateLayoutAndVisibility();
    // The host is told last, after the window shows the loaded preset.
    flags.announcePresetLoaded();
}

void EditorRefresh::resetMonoBackground()
{
    backdrop.showMonoBackground (! isStereoLayout(), true);
}

void EditorRefresh::syncBypassDimmer()
{
    // Reads the parameter directly instead of waiting for a listener.
    state.bypassOn.store (parameters.plainValue ("Bypass").value_or (0.0f) > 0.5f);
    window.updateLayoutAndVisibility();
    dialogsClosed();
}

void EditorRefresh::dialogsClosed()
{
    // While any dialog is open the dimmer waits; the last dialog to close shows it.
    if (parts.overlays.isDialogOpen())
        return;

    backdrop.showBypassDimmer (state.bypassOn.load(), true);
}

//==============================================================================
void EditorRefresh::componentVisibilityChanged (juce::Component& component)
{
    // Only call-out boxes matter here; other components' visibility changes are ignored.
    if (window.isClosing() || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    // Judged a moment later, once the box has finished its own change.
    juce::Timer::callAfterDelay (1, window.whileOpen ([this] { releaseMenuHoverLocks(); }));
}

void EditorRefresh::componentBeingDeleted (juce::Component& component)
{
    if (window.isClosing())
        return;

    // The deleted component is dropped from the overlays before the locks are judged.
    parts.overlays.forgetMenu (component);
    releaseMenuHoverLocks();
}

void EditorRefresh::releaseMenuHoverLocks()
{
    // The locks are kept while the preset menu is still showing.
    if (parts.overlays.isPresetMenuShowing())
        return;

    parts.topBar.releaseNavigationLocks();
    parts.topBar.fadeNavigationHighlights();
}

void EditorRefresh::presetMenuClosed (bool windowClosing)
{
    parts.topBar.releaseNavigationLocks();

    if (windowClosing)
        parts.topBar.repaintNavigation();
    else
        parts.topBar.fadeNavigationHighlights();
}
