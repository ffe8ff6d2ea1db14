#include "editor/EditorRefresh.h"

#include "editor/ChoiceStepping.h"
#include "editor/MillisecondDeadline.h"
#include "editor/PluginEditor.h"
#include "editor/ValueTexts.h"

namespace
{
    constexpr float dimmerLevel = 0.8f;
    constexpr int monoBackgroundFadeMs = 250;
}

EditorRefresh::EditorRefresh (TrovanelloAudioProcessorEditor& e)
    : messagePoller ([this] { handleAsyncUpdate(); }),
      editor (e)
{
}

EditorRefresh::~EditorRefresh()
{
    stopPolling();
    juce::Timer::stopTimer();
}

juce::uint32 EditorRefresh::now() const
{
    return millisecondClock != nullptr ? millisecondClock() : juce::Time::getMillisecondCounter();
}

void EditorRefresh::raise (std::atomic<bool>& flag) noexcept
{
    flag.store (true, std::memory_order_release);
    messagePoller.raise();
}

void EditorRefresh::markPresetDisplayDirty() noexcept
{
    raise (presetDisplayDirty);
}

void EditorRefresh::addParameterListeners()
{
    auto& state = editor.processor.valueTreeState;
    for (const auto& id : parameterIds)
        if (state.getParameter (id) != nullptr)
            state.addParameterListener (id, this);
}

void EditorRefresh::removeParameterListeners()
{
    auto& state = editor.processor.valueTreeState;
    for (const auto& id : parameterIds)
        state.removeParameterListener (id, this);
}

void EditorRefresh::start()
{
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
    if (editor.destroying.load())
        return;

    if (id == "Oversampling")
        raise (oversamplingChanged);

    // A preset load refreshes everything itself when it ends.
    if (editor.presets.presetLoadInProgress.load())
        return;

    if (id == "Bypass")
    {
        bypassOn.store (newValue > 0.5f, std::memory_order_release);
        raise (bypassChanged);
        return;
    }

    if (id == "SafeLimiterMode")
        raise (safeModeChanged);
    else if (id == "ClipMode")
        messagePoller.raise();
    else if (id == "DualMono")
        raise (dualMonoChanged);
    else if (id == "MSPostClip")
        raise (midSideChanged);

    if (updateSuppressionCount.load() <= 0)
        raise (stateModified);
}

void EditorRefresh::handleAsyncUpdate()
{
    if (editor.destroying.load())
        return;

    if (oversamplingChanged.exchange (false))
        updateOversamplingHoldOff();

    if (bypassChanged.exchange (false))
    {
        const bool on = bypassOn.load();
        editor.updateLayoutAndVisibility();

        // Under a dialog only the state is recorded; the last dialog closing shows the dimmer.
        if (editor.overlays.openOverlayCount.load() <= 0)
        {
            if (on)
                editor.bypassDimmer.show (dimmerLevel);
            else
                editor.bypassDimmer.hide();
        }
    }

    if (safeModeChanged.exchange (false))
        showSafeLimiterMode();

    if (dualMonoChanged.exchange (false))
        updateChannelLayoutControls();

    if (midSideChanged.exchange (false))
        showMidSidePlacement();

    editor.advanced.showOversamplingChoice();

    editor.mainFace.showClipMode();

    if (stateModified.exchange (false))
        markPresetDisplayDirty();

    if (presetDisplayDirty.exchange (false))
        editor.presets.updatePresetDisplay();
}

void EditorRefresh::showSafeLimiterMode()
{
    editor.advanced.showSafeLimiterMode();
}

void EditorRefresh::showMidSidePlacement()
{
    if (const auto postClip = editor.plainValue ("MSPostClip"))
    {
        editor.advanced.midSideButton.setText (ValueTexts::midSideText (isStereoLayout(), isMidSidePostClip (*postClip)));
        editor.advanced.midSideButton.repaint();
    }
}

void EditorRefresh::timerCallback()
{
    if (editor.destroying.load())
        return;

    checkBusLayout();
    updateOversamplingHoldOff();
    editor.presets.clearPassedReopenGuard();
    updateDeltaButton();

    const auto counter = editor.processor.getStateChangeCounter();

    if (! editor.presets.presetLoadInProgress.load() && counter != lastStateChangeCounter)
    {
        lastStateChangeCounter = counter;
        editor.presets.slotPresetKeys[0] = editor.processor.comparison().getSlotPresetPath (0);
        editor.presets.slotPresetKeys[1] = editor.processor.comparison().getSlotPresetPath (1);
        editor.presets.refreshPresetListIfFolderChanged();
        markPresetDisplayDirty();
        editor.ab.syncSlotHighlights();

        if (editor.overlays.presetMenuCallout != nullptr)
            editor.overlays.closePresetMenu();

        editor.updateLayoutAndVisibility();
    }
}

void EditorRefresh::checkBusLayout()
{
    const int inputs = editor.processor.getTotalNumInputChannels();
    const int outputs = editor.processor.getTotalNumOutputChannels();

    if (inputs != lastTotalInputChannels || outputs != lastTotalOutputChannels)
    {
        lastTotalInputChannels = inputs;
        lastTotalOutputChannels = outputs;
        updateChannelLayoutControls();
    }
}

void EditorRefresh::updateOversamplingHoldOff()
{
    // A signed difference: the hold-off survives the wrap of the 32-bit counter.
    const bool holding = checkDeadlinePending (now(), oversamplingHoldUntilMs);

    auto& button = editor.advanced.oversamplingButton;
    if (button.isEnabled() == holding)
    {
        button.setEnabled (! holding);
        button.repaint();
    }
}

void EditorRefresh::updateDeltaButton()
{
    const bool on = editor.processor.isDeltaListen();
    auto& button = editor.advanced.deltaButton;
    button.setToggleState (on, juce::dontSendNotification);
    button.setText (ValueTexts::deltaText (on));
}

void EditorRefresh::updateShortcutsButton()
{
    auto& button = editor.info.shortcutsButton;
    button.setToggleState (editor.processor.getUiShortcutsEnabled(), juce::dontSendNotification);
    button.repaint();
}

bool EditorRefresh::isStereoLayout() const
{
    return editor.processor.getTotalNumInputChannels() == 2 && editor.processor.getTotalNumOutputChannels() == 2;
}

void EditorRefresh::updateChannelLayoutControls()
{
    auto& button = editor.advanced.dualMonoButton;

    if (isStereoLayout())
    {
        button.setEnabled (true);
        if (const auto dualMono = editor.plainValue ("DualMono"))
            button.setText (ValueTexts::dualMonoText (true, *dualMono > 0.5f));
    }
    else
    {
        button.setEnabled (false);
        button.setText (ValueTexts::dualMonoText (false, false));
        button.animateLevelTo (0.0f);
    }

    button.repaint();
    updateMidSideControls();
    updateMonoBackground();
}

void EditorRefresh::updateMidSideControls()
{
    const bool stereo = isStereoLayout();
    auto& midSideButton = editor.advanced.midSideButton;

    editor.mainFace.showChannelLayout (stereo);
    midSideButton.setEnabled (stereo);
    midSideButton.setAlpha (stereo ? 1.0f : 0.35f);

    showMidSidePlacement();
    midSideButton.repaint();
}

void EditorRefresh::updateMonoBackground()
{
    auto& layer = editor.monoBackground;
    layer.toBack();
    layer.setVisible (true);
    layer.fadeTo (isStereoLayout() ? 0.0f : 1.0f, monoBackgroundFadeMs);
}

void EditorRefresh::resetMonoBackground()
{
    auto& layer = editor.monoBackground;
    layer.setVisible (true);
    layer.setOpacity (isStereoLayout() ? 0.0f : 1.0f);
    layer.repaint();
    layer.toBack();
}

void EditorRefresh::syncBypassDimmer()
{
    bypassOn.store (editor.plainValue ("Bypass").value_or (0.0f) > 0.5f);
    editor.updateLayoutAndVisibility();
    restoreDimmerAfterDialogs();
}

void EditorRefresh::restoreDimmerAfterDialogs()
{
    if (editor.overlays.openOverlayCount.load() > 0)
        return;

    if (bypassOn.load())
        editor.bypassDimmer.setAtOnce (dimmerLevel, true);
    else
        editor.bypassDimmer.setAtOnce (0.0f, false);
}

//==============================================================================
void EditorRefresh::componentVisibilityChanged (juce::Component& component)
{
    if (editor.destroying.load() || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    // Judged a moment later, once the box has finished its own change.
    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    juce::Timer::callAfterDelay (1, [safeEditor]
    {
        if (safeEditor != nullptr && ! safeEditor->destroying.load())
            safeEditor->refresh.releaseMenuHoverLocks();
    });
}

void EditorRefresh::componentBeingDeleted (juce::Component& component)
{
    if (editor.destroying.load())
        return;

    auto& overlays = editor.overlays;
    if (&component == overlays.presetMenuCallout.getComponent())
        overlays.presetMenuCallout = nullptr;
    if (&component == overlays.stateMenuCallout.getComponent())
        overlays.stateMenuCallout = nullptr;

    releaseMenuHoverLocks();
}

void EditorRefresh::releaseMenuHoverLocks()
{
    if (auto* box = editor.overlays.presetMenuCallout.getComponent(); box != nullptr && box->isShowing())
        return;

    auto& top = editor.topBar;
    for (auto* button : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        button->getProperties().set ("menuHoverLock", false);

    fadeNavigationHighlights();
}

void EditorRefresh::fadeNavigationHighlights()
{
    const auto mouse = mousePosition != nullptr ? mousePosition() : juce::Desktop::getMousePosition();
    auto& top = editor.topBar;

    for (auto* button : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        if (! button->getScreenBounds().contains (mouse))
            button->animateLevelTo (0.0f);
}
