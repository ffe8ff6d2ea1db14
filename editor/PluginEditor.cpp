/*
 * Builds the plug-in window from its parts, paints its backdrop and keeps the children's stacking
 * order. The constructor wires the parts in a fixed sequence. That sequence ends with setSize,
 * whose resized call lays every part out, and then with refresh.start. The destructor raises the
 * destroying flag and then undoes callbacks, animations, attachments, listeners and overlays
 * before the members go; deferred callbacks such as those in PresetControls and PresetFlows check
 * that flag. The refresh object drives the mono background layer and the bypass dimmer through
 * showMonoBackground and showBypassDimmer, and every restack goes through
 * updateLayoutAndVisibility.
 */
#include "editor/PluginEditor.h"

#include "assets/EmbeddedAssets.h"

namespace
{
    // Opacity of the black bypass dimmer when it is shown: at 0.8, a fifth of the window's
    // brightness still shows through.
    constexpr float dimmerLevel = 0.8f;
    // Length of the mono background's fade in either direction; with the layer's 16 ms timer that
    // is about 16 frames.
    constexpr int monoBackgroundFadeMs = 250;

    // Returns an invalid image when the asset is missing, empty or fails to decode, and paint and
    // the mono layer treat an invalid image as nothing to draw.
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
    // Both images are decoded when the first window creates the shared object and freed when the
    // last window releases it.
    juce::Image background = loadEmbeddedImage ("TROVANELLO_BG_png");
    juce::Image monoBackground = loadEmbeddedImage ("TROVANELLO_BG_MONO_png");
};

//==============================================================================
TrovanelloAudioProcessorEditor::MonoBackgroundLayer::MonoBackgroundLayer()
{
    // Purely visual: neither the layer nor its children take clicks, so clicks reach the controls
    // drawn over it.
    setInterceptsMouseClicks (false, false);
}

TrovanelloAudioProcessorEditor::MonoBackgroundLayer::~MonoBackgroundLayer()
{
    stopTimer();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::setImage (juce::Image newImage)
{
    // The image is reference-counted, so moving it in shares its pixel data; the repaint shows it
    // at the current opacity.
    image = std::move (newImage);
    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::setOpacity (float v)
{
    // Clamped to 0..1. Setting it directly also cancels any fade, so a later timer tick can't
    // overwrite the value.
    opacity = juce::jlimit (0.0f, 1.0f, v);
    stopTimer();
    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::fadeTo (float target, int durationMs)
{
    // Already at the target within floating-point tolerance: no fade starts and nothing else
    // changes.
    if (juce::approximatelyEqual (opacity, target))
        return;

    // A fade starts from the current opacity, so reversing in mid-fade carries on smoothly from
    // there.
    fadeFrom = opacity;
    fadeTarget = target;
    fadeDurationMs = durationMs;
    fadeStartMs = juce::Time::getMillisecondCounter();
    // Ticks about every 16 ms, roughly 60 times a second, until timerCallback reaches the end.
    startTimer (16);
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::timerCallback()
{
    // Unsigned millisecond arithmetic, so the difference stays right even if the counter wraps
    // between the start and now.
    const auto elapsed = (float) (juce::Time::getMillisecondCounter() - fadeStartMs);
    // Progress runs from 0 to 1; a zero or negative duration jumps straight to the end.
    const float t = fadeDurationMs <= 0 ? 1.0f : juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeDurationMs);
    // Smoothstep easing, slow at both ends. For t = 0.25, s = 0.0625 × 2.5 = 0.15625; for t = 0.5,
    // s = 0.5.
    const float s = t * t * (3.0f - 2.0f * t);
    opacity = fadeFrom + (fadeTarget - fadeFrom) * s;

    // s reaches 1 only when t is clamped to 1, and then 1 × 1 × (3 − 2) is exactly 1, so the last
    // tick lands exactly on fadeTarget.
    if (s >= 1.0f)
        stopTimer();

    repaint();
}

void TrovanelloAudioProcessorEditor::MonoBackgroundLayer::paint (juce::Graphics& g)
{
    // Without an image, or at near-zero opacity, nothing is drawn, so a faded-out layer costs no
    // drawing.
    if (! image.isValid() || opacity <= 0.001f)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (opacity);
    // Draws the image at 1/backgroundImageScale of its pixel size: with a scale of 2, a
    // 1000-pixel-wide image covers 500 units of the window.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) trovanello::layout::backgroundImageScale));
}

//==============================================================================
TrovanelloAudioProcessorEditor::TrovanelloAudioProcessorEditor (TrovanelloAudioProcessor& p)
    : kovAaxAutomation::Editor (p),
      processor (p),
      parameters (p.valueTreeState),
      flags (p),
      refresh (*this, *this, parameters, flags, p.comparison(), { overlays, presets, mainFace, topBar, advanced, info }),
      overlays (*this, refresh),
      presets (*this, p.comparison(), p.presetManager.get(), overlays, refresh, clock),
      mainFace (*this, parameters, p.getMeterFeed()),
      topBar (*this, parameters, p.comparison()),
      advanced (*this, parameters, flags, overlays, topBar, clock),
      info (*this, flags),
      tuning (*this, p.tuning(), mainFace),
      ab (*this, p.comparison(), overlays, refresh, presets, topBar),
      commands (*this, overlays, *this)
{
    // Members are built in their declaration order, not in the order of the list above. So refresh
    // exists before every part it is handed, and the body below wires the parts step by step.
    presets.anchorMenuTo (topBar);
    advanced.tagSteppedButtons();
    setLookAndFeel (&knobLookAndFeel);

    // Preset and A/B slot state is loaded before the first display update, so the name shown
    // matches the slots' keys.
    presets.loadSlotKeysAndList();
    refresh.trackParameters();
    ab.loadSlotKeysAndBaselines();
    refresh.updatePresetDisplay();

    // The mono layer is added here, before the other parts' components, and sent to the back.
    loadBackgroundImages();

    mainFace.setUpKnobsAndLabels();
    refresh.updateMidSideControls();
    topBar.setUpButtons (commands, presets, ab, advanced);
    topBar.setUpFlashOverlays();
    advanced.addPanelWithRememberedState();
    advanced.setUpOversamplingButton (commands);
    mainFace.setUpClipModeSelector();
    advanced.setUpModeButtons (commands);
    advanced.showMidSideFromParameter();
    mainFace.showClipModeFromParameter();
    info.setUp (commands);
    tuning.setUp();
    advanced.setUpVersionLabel();

    refresh.addParameterListeners();
    mainFace.addMeters();
    setUpBypassDimmer();

    // setSize calls resized, which lays out every part set up above, so it has to come after them.
    setSize (trovanello::layout::windowWidth, trovanello::layout::windowHeight);

    // The mono background and dimmer states are applied once the bounds exist.
    refresh.resetMonoBackground();
    refresh.syncBypassDimmer();

    // The focus is taken once the window shows (the framework refuses it off screen).
    setWantsKeyboardFocus (true);
    // Commands are routed only after every part they call into exists and is set up.
    routeCommands();
    commands.addKeyListener();

    advanced.showSafeLimiterMode();
    refresh.rememberStateCounter();
    advanced.updateOversamplingHoldOff();
    // The refresh starts last, once the window is fully built.
    refresh.start();
}

TrovanelloAudioProcessorEditor::~TrovanelloAudioProcessorEditor()
{
    // Polling stops and destroying is raised before any teardown, so no refresh tick or queued
    // callback that checks the flag works on parts being dismantled.
    refresh.stopPolling();
    destroying.store (true);

    overlays.closeStateMenu();
    refresh.stopTimer100();

    // Only this window's animations: the desktop's animator also runs other instances' fades.
    animator.cancelAllAnimations (false);
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    desktopAnimator.cancelAnimation (&advanced.panel(), false);
    desktopAnimator.cancelAnimation (&info.panel(), false);
    for (auto* box : { overlays.stateMenuBox(), overlays.presetMenuBox() })
        if (box != nullptr)
            desktopAnimator.cancelAnimation (box, false);

    // Callbacks are released before attachments and listeners are removed, so none of them fires
    // into a half-dismantled part.
    topBar.releaseCallbacks();
    mainFace.releaseCallbacks();
    tuning.releaseCallbacks();
    commands.stopListening();

    // Attachments go before the components they link to the parameters are destroyed along with
    // their parts.
    mainFace.deleteAttachments();
    topBar.deleteAttachment();
    mainFace.detachValueLabelsAndDismissEntries();

    refresh.removeParameterListeners();

    if (auto* box = overlays.presetMenuBox())
    {
        // The callout box's look-and-feel is cleared before the box closes.
        box->setLookAndFeel (nullptr);
        overlays.closePresetMenu();
    }

    overlays.deleteAllOverlays();
    // The window stops using knobLookAndFeel before that member is destroyed.
    setLookAndFeel (nullptr);
    commands.removeKeyListener();
    overlays.releaseCurrentOverlay();
}

// What each shortcut command does; G opens the tuning panel.
void TrovanelloAudioProcessorEditor::routeCommands()
{
    commands.onCommand (EditorCommandId::toggleDelta, [this] { advanced.toggleDelta(); });
    commands.onCommand (EditorCommandId::toggleExpander, [this] { advanced.toggleAdvancedPanel(); });
    commands.onCommand (EditorCommandId::switchAB, [this] { ab.switchToOtherSlot(); });
    commands.onCommand (EditorCommandId::copyAB, [this] { ab.copyActiveSlotToOther(); });
    commands.onCommand (EditorCommandId::toggleBypass, [this] { topBar.toggleBypass(); });
    commands.onCommand (EditorCommandId::showPresetMenu, [this] { presets.showPresetMenu(); });
    // Preset steps act as a click on the top bar's step button, so a key press takes the same path
    // as the mouse.
    commands.onCommand (EditorCommandId::nextPreset, [this] { commands.actAsClicked (topBar.presetStepButton (1)); });
    commands.onCommand (EditorCommandId::previousPreset, [this] { commands.actAsClicked (topBar.presetStepButton (-1)); });
    commands.onTuningPanelKey ([this] { tuning.toggleTuningPanel(); });
}

//==============================================================================
void TrovanelloAudioProcessorEditor::loadBackgroundImages()
{
    // These copies share the decoded pixels held by windowImages.
    backgroundImage = windowImages->background;
    monoBackgroundImage = windowImages->monoBackground;

    // The mono layer gets its own pixel copy, separate from the shared image.
    monoBackground.setImage (monoBackgroundImage.createCopy());
    addAndMakeVisible (monoBackground);
    monoBackground.setInterceptsMouseClicks (false, false);
    // Starts hidden at zero opacity; after sizing, resetMonoBackground decides what is shown.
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

void TrovanelloAudioProcessorEditor::showBypassDimmer (bool on, bool atOnce)
{
    // atOnce sets the level with no fade; otherwise show and hide animate. Turning it off at once
    // still passes 0, so nothing is left dim.
    if (atOnce)
        bypassDimmer.setAtOnce (on ? dimmerLevel : 0.0f, on);
    else if (on)
        bypassDimmer.show (dimmerLevel);
    else
        bypassDimmer.hide();
}

void TrovanelloAudioProcessorEditor::showMonoBackground (bool mono, bool atOnce)
{
    const float target = mono ? 1.0f : 0.0f;

    if (atOnce)
    {
        // Made visible even when the target is 0, since paint skips drawing below 0.001;
        // setOpacity also stops any running fade.
        monoBackground.setVisible (true);
        monoBackground.setOpacity (target);
        monoBackground.repaint();
        monoBackground.toBack();
        return;
    }

    // Kept visible while fading out as well, so the fade down to 0 can be seen.
    monoBackground.toBack();
    monoBackground.setVisible (true);
    monoBackground.fadeTo (target, monoBackgroundFadeMs);
}

//==============================================================================
void TrovanelloAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The shared background is scaled the same way as the mono layer; without it, a darkened
    // look-and-feel window colour fills the window.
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
    // While a dialog is open, only the dialog is resized to the whole window and raised. The other
    // parts keep their earlier bounds until a resize happens with no dialog open.
    if (overlays.isDialogOpen())
        if (auto* top = overlays.currentDialog())
        {
            top->setBounds (getLocalBounds());
            overlays.raiseCurrentOverlay();
            return;
        }

    // One layout, computed from the current size, feeds every part below.
    const auto layout = trovanello::layout::editorLayout (getWidth(), getHeight());

    topBar.layOut (layout);
    mainFace.layOut (layout);
    mainFace.layOutMeters (layout);
    bypassDimmer.setBounds (layout.bypassDimmer.toRectangle());
    // Restacks after the face and meters are placed.
    updateLayoutAndVisibility();

    // The mono layer is placed and sent back again after the restack, which keeps it behind every
    // other child.
    monoBackground.setBounds (layout.monoBackground.toRectangle());
    monoBackground.toBack();

    advanced.layOut (layout);
    mainFace.layOutClipMode (layout);
    info.layOut (layout);
    tuning.layOut (layout);
}

void TrovanelloAudioProcessorEditor::updateLayoutAndVisibility()
{
    const bool dialogOpen = overlays.isDialogOpen();

    // A dimmer never darkens a dialog.
    if (dialogOpen)
        bypassDimmer.setAtOnce (0.0f, false);

    // The dimmer's bounds are read from the layout here too, because this method also runs outside
    // resized.
    bypassDimmer.setBounds (trovanello::layout::editorLayout (getWidth(), getHeight()).bypassDimmer.toRectangle());

    monoBackground.toBack();

    // Made as one row: a refresh that finds the order as it should be moves (and repaints) nothing.
    KovUI::StackingOrder order;
    // Each raise goes above the ones before it. The order is the dimmer, then the visible panels,
    // the info opener, the top bar's buttons and flashes, the menus, and finally an open dialog on
    // top.
    order.raise (bypassDimmer);

    for (auto* panel : { &advanced.panel(), &tuning.panel(), &info.panel() })
        if (panel->isVisible())
            order.raise (*panel);

    order.raise (info.opener());
    topBar.raiseButtonsAndLoadFlash (order);
    overlays.raiseClickFlash (order);
    topBar.raiseSlotFlash (order);

    for (auto* box : { overlays.presetMenuBox(), overlays.stateMenuBox() })
        if (box != nullptr)
            order.raise (*box);

    if (auto* dialog = overlays.currentDialog(); dialogOpen && dialog != nullptr)
        order.raise (*dialog);

    order.apply (*this);

    // Already on top: only its focus rule is left to run.
    if (dialogOpen)
        overlays.raiseCurrentOverlay();
}

void TrovanelloAudioProcessorEditor::parentHierarchyChanged()
{
    // Either hook may be the one that sees the window come on screen, so both try to take the
    // focus.
    takeFocusOnceShowing();
}

void TrovanelloAudioProcessorEditor::visibilityChanged()
{
    takeFocusOnceShowing();
}

void TrovanelloAudioProcessorEditor::takeFocusOnceShowing()
{
    // Focus is taken at most once per window, never during teardown and never while off screen.
    if (focusTaken || destroying.load() || ! isShowing())
        return;

    focusTaken = true;

    // An open dialog keeps the focus it was given.
    if (auto* top = overlays.currentDialog())
        top->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

bool TrovanelloAudioProcessorEditor::isTextEntryActive()
{
    // Walks from the focused component up through its parents. The focused component is
    // process-wide, so a text field in another window also counts.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;

    return false;
}

bool TrovanelloAudioProcessorEditor::areShortcutsEnabled()
{
    return flags.areShortcutsEnabled();
}

bool TrovanelloAudioProcessorEditor::isDialogOpen()
{
    return overlays.isDialogOpen();
}

void TrovanelloAudioProcessorEditor::runShortcutCommand (EditorCommandId command)
{
    // Runs the command at once, on the calling thread, through the same handler that posted
    // command messages use.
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
    // Ownership of the overlay passes to the overlay stack.
    overlays.showModalOverlay (std::move (overlay));
}

void TrovanelloAudioProcessorEditor::removeModalOverlay (juce::Component* overlay)
{
    overlays.removeModalOverlay (overlay);
}
