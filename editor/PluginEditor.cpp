#include "editor/PluginEditor.h"

#include "assets/EmbeddedAssets.h"

namespace
{
    juce::Image loadEmbeddedImage (const char* name)
    {
        int size = 0;
        if (const auto* data = findEmbeddedAsset (name, size); data != nullptr && size > 0)
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
        return {};
    }
}

// Decoded once while any window of the process is open. Not the framework's image cache: its
// purge timer would still run when a host unloads the plug-in on a thread of its own.
struct TrovanelloAudioProcessorEditor::WindowImages
{
    juce::Image background = loadEmbeddedImage ("TROVANELLO_BG_png");
    juce::Image monoBackground = loadEmbeddedImage ("TROVANELLO_BG_MONO_png");
};

//==============================================================================
TrovanelloAudioProcessorEditor::MonoBackgroundLayer::MonoBackgroundLayer()
{
    setInterceptsMouseClicks (false, false);
}

TrovanelloAudioProcessorEditor::MonoBackgroundLayer::~MonoBackgroundLayer()
{
    stopTimer();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::setImage (juce::Image newImage)
{
    image = std::move (newImage);
    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::setOpacity (float v)
{
    opacity = juce::jlimit (0.0f, 1.0f, v);
    stopTimer();
    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::fadeTo (float target, int durationMs)
{
    if (juce::approximatelyEqual (opacity, target))
        return;

    fadeFrom = opacity;
    fadeTarget = target;
    fadeDurationMs = durationMs;
    fadeStartMs = juce::Time::getMillisecondCounter();
    startTimer (16);
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::timerCallback()
{
    const auto elapsed = (float) (juce::Time::getMillisecondCounter() - fadeStartMs);
    const float t = fadeDurationMs <= 0 ? 1.0f : juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeDurationMs);
    const float s = t * t * (3.0f - 2.0f * t);
    opacity = fadeFrom + (fadeTarget - fadeFrom) * s;

    if (s >= 1.0f)
        stopTimer();

    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::paint (juce::Graphics& g)
{
    if (! image.isValid() || opacity <= 0.001f)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (opacity);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) trovanello::layout::backgroundImageScale));
}

//==============================================================================
TrovanelloAudioProcessorEditor::TrovanelloAudioProcessorEditor (TrovanelloAudioProcessor& p)
    : kovAaxAutomation::Editor (p),
      processor (p),
      parameters (p.valueTreeState),
      flags (p),
      refresh (*this),
      overlays (*this),
      presets (*this),
      mainFace (*this, parameters, p.getMeterFeed()),
      topBar (*this),
      advanced (*this),
      info (*this),
      tuning (*this, p.tuning(), mainFace),
      ab (*this),
      actions (*this),
      commands (*this)
{
    auto& state = processor.valueTreeState;

    // These two have no attachment, yet the host's automation shortcut must find them.
    kovAaxAutomation::tagParameterControl (advanced.safeModeButton, state, "SafeLimiterMode");
    kovAaxAutomation::tagParameterControl (advanced.midSideButton, state, "MSPostClip");

    setLookAndFeel (&knobLookAndFeel);

    presets.presetManager = processor.presetManager.get();
    presets.presetListLoaded = false;
    presets.slotPresetKeys[0] = processor.comparison().getSlotPresetPath (0);
    presets.slotPresetKeys[1] = processor.comparison().getSlotPresetPath (1);
    if (presets.presetManager != nullptr)
        presets.refreshPresetList();

    refresh.parameterIds.assign (TrackedParameterIds.begin(), TrackedParameterIds.end());

    ab.loadSlotKeysAndBaselines();
    presets.updatePresetDisplay();

    loadBackgroundImages();

    mainFace.setUpKnobsAndLabels();
    refresh.updateMidSideControls();
    topBar.setUpButtons();
    topBar.setUpFlashOverlays();
    advanced.addPanelWithRememberedState();
    advanced.setUpOversamplingButton();
    mainFace.setUpClipModeSelector();
    advanced.setUpModeButtons();
    advanced.showMidSideFromParameter();
    mainFace.showClipModeFromParameter();
    info.setUp();
    tuning.setUp();
    advanced.setUpVersionLabel();

    refresh.addParameterListeners();
    mainFace.addMeters();
    setUpBypassDimmer();

    setSize (trovanello::layout::windowWidth, trovanello::layout::windowHeight);

    refresh.resetMonoBackground();
    refresh.syncBypassDimmer();

    // The focus is taken once the window shows (the framework refuses it off screen).
    setWantsKeyboardFocus (true);
    commands.addKeyListener();

    advanced.showSafeLimiterMode();
    refresh.lastStateChangeCounter = processor.getStateChangeCounter();
    refresh.updateOversamplingHoldOff();
    refresh.start();
}

TrovanelloAudioProcessorEditor::~TrovanelloAudioProcessorEditor()
{
    refresh.stopPolling();
    destroying.store (true);

    overlays.closeStateMenu();
    refresh.stopTimer100();

    // Only this window's animations: the desktop's animator also runs other instances' fades.
    animator.cancelAllAnimations (false);
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    desktopAnimator.cancelAnimation (&advanced.advancedPanel, false);
    desktopAnimator.cancelAnimation (&info.infoPanel, false);
    for (auto* box : { overlays.stateMenuCallout.getComponent(), overlays.presetMenuCallout.getComponent() })
        if (box != nullptr)
            desktopAnimator.cancelAnimation (box, false);

    topBar.releaseCallbacks();
    mainFace.releaseCallbacks();
    tuning.releaseCallbacks();
    commands.stopListening();

    mainFace.deleteAttachments();
    topBar.deleteAttachment();
    mainFace.detachValueLabelsAndDismissEntries();

    refresh.removeParameterListeners();

    if (auto* box = overlays.presetMenuCallout.getComponent())
    {
        box->setLookAndFeel (nullptr);
        overlays.closePresetMenu();
    }

    overlays.deleteAllOverlays();
    setLookAndFeel (nullptr);
    commands.removeKeyListener();
    overlays.currentOverlay = nullptr;
}

//==============================================================================
void TrovanelloAudioProcessorEditor::loadBackgroundImages()
{
    backgroundImage = windowImages->background;
    monoBackgroundImage = windowImages->monoBackground;

    monoBackground.setImage (monoBackgroundImage.createCopy());
    addAndMakeVisible (monoBackground);
    monoBackground.setInterceptsMouseClicks (false, false);
    monoBackground.setOpacity (0.0f);
    monoBackground.setVisible (false);
    monoBackground.toBack();
}

void TrovanelloAudioProcessorEditor::setUpBypassDimmer()
{
    addChildComponent (bypassDimmer);
    bypassDimmer.setVisible (false);
    bypassDimmer.setInterceptsMouseClicks (false, false);
    bypassDimmer.setOverlayColour (juce::Colours::black);
    bypassDimmer.setCornerRadius (0.0f);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
TrovanelloAudioProcessorEditor::makeSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    auto& state = processor.valueTreeState;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    if (state.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, slider);

    kovAaxAutomation::tagParameterControl (slider, state, id);
    return attachment;
}

std::unique_ptr<QuietButtonAttachment>
TrovanelloAudioProcessorEditor::makeButtonAttachment (const juce::String& id, juce::Button& button)
{
    auto& state = processor.valueTreeState;
    std::unique_ptr<QuietButtonAttachment> attachment;

    // Quiet: a host's change of the parameter is no click, so it does not flash the button.
    if (auto* parameter = state.getParameter (id))
        attachment = std::make_unique<QuietButtonAttachment> (*parameter, button);

    kovAaxAutomation::tagParameterControl (button, state, id);
    return attachment;
}

std::optional<float> TrovanelloAudioProcessorEditor::plainValue (const juce::String& id) const
{
    if (const auto* value = processor.valueTreeState.getRawParameterValue (id))
        return value->load();
    return std::nullopt;
}

//==============================================================================
void TrovanelloAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (backgroundImage,
                                juce::AffineTransform::scale (1.0f / (float) trovanello::layout::backgroundImageScale));
        return;
    }

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f));
}

void TrovanelloAudioProcessorEditor::resized()
{
    if (overlays.openOverlayCount.load() > 0)
        if (auto* top = overlays.currentOverlay.getComponent())
        {
            top->setBounds (getLocalBounds());
            overlays.raiseCurrentOverlay();
            return;
        }

    const auto layout = trovanello::layout::editorLayout (getWidth(), getHeight());

    topBar.layOut (layout);
    mainFace.layOut (layout);
    mainFace.layOutMeters (layout);
    bypassDimmer.setBounds (layout.bypassDimmer.toRectangle());
    updateLayoutAndVisibility();

    monoBackground.setBounds (layout.monoBackground.toRectangle());
    monoBackground.toBack();

    advanced.layOut (layout);
    mainFace.layOutClipMode (layout);
    info.layOut (layout);
    tuning.layOut (layout);
}

void TrovanelloAudioProcessorEditor::updateLayoutAndVisibility()
{
    const bool dialogOpen = overlays.openOverlayCount.load() > 0;

    // A dimmer never darkens a dialog.
    if (dialogOpen)
        bypassDimmer.setAtOnce (0.0f, false);

    bypassDimmer.setBounds (trovanello::layout::editorLayout (getWidth(), getHeight()).bypassDimmer.toRectangle());

    monoBackground.toBack();
    bypassDimmer.toFront (false);

    for (auto* panel : { static_cast<juce::Component*> (&advanced.advancedPanel), &tuning.panel(),
                         static_cast<juce::Component*> (&info.infoPanel) })
        if (panel->isVisible())
            panel->toFront (false);

    for (auto* c : { static_cast<juce::Component*> (&info.infoButton),
                     static_cast<juce::Component*> (&topBar.previousPresetButton), static_cast<juce::Component*> (&topBar.nextPresetButton),
                     static_cast<juce::Component*> (&topBar.presetDisplayButton), static_cast<juce::Component*> (&topBar.slotAButton),
                     static_cast<juce::Component*> (&topBar.slotBButton), static_cast<juce::Component*> (&topBar.expanderButton),
                     static_cast<juce::Component*> (&topBar.bypassButton), static_cast<juce::Component*> (&topBar.loadFlashOverlay),
                     static_cast<juce::Component*> (&overlays.clickFlashOverlay), static_cast<juce::Component*> (&topBar.slotFlashOverlay) })
        c->toFront (false);

    for (auto* box : { overlays.presetMenuCallout.getComponent(), overlays.stateMenuCallout.getComponent() })
        if (box != nullptr)
            box->toFront (false);

    if (dialogOpen)
        overlays.raiseCurrentOverlay();
}

void TrovanelloAudioProcessorEditor::parentHierarchyChanged()
{
    takeFocusOnceShowing();
}

void TrovanelloAudioProcessorEditor::visibilityChanged()
{
    takeFocusOnceShowing();
}

void TrovanelloAudioProcessorEditor::takeFocusOnceShowing()
{
    if (focusTaken || destroying.load() || ! isShowing())
        return;

    focusTaken = true;

    // An open dialog keeps the focus it was given.
    if (auto* top = overlays.currentOverlay.getComponent())
        top->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

bool TrovanelloAudioProcessorEditor::isTextEntryActive()
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}

bool TrovanelloAudioProcessorEditor::areShortcutsEnabled()
{
    return processor.getUiShortcutsEnabled();
}

bool TrovanelloAudioProcessorEditor::isDialogOpen()
{
    return overlays.openOverlayCount.load() > 0;
}

void TrovanelloAudioProcessorEditor::runShortcutCommand (EditorCommandId command)
{
    handleCommandMessage ((int) command);
}

void TrovanelloAudioProcessorEditor::handleCommandMessage (int commandId)
{
    commands.handleCommandMessage (commandId);
}

bool TrovanelloAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return commands.keyPressed (key);
}

void TrovanelloAudioProcessorEditor::showModalOverlay (std::unique_ptr<juce::Component> overlay)
{
    overlays.showModalOverlay (std::move (overlay));
}

void TrovanelloAudioProcessorEditor::removeModalOverlay (juce::Component* overlay)
{
    overlays.removeModalOverlay (overlay);
}
