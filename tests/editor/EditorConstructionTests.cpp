/*
 * Opens a fresh editor over a test harness, with the channel layout, parameters or remembered UI
 * state set on the processor before `open()`, and checks what the window shows from its first
 * frame. The checks cover the mono background and its opacity, the mid/side placement button, the
 * bypass dimmer and its effect on painted pixels, the remembered advanced panel, a new instance's
 * default texts, and the darkened fill used when no background image is set. One test builds the
 * editor directly on a processor of the AAX wrapper type instead. It then maps the centre of each
 * bound control through the gesture shield back to that control's parameter index. Each test, and
 * each loop pass, uses its own `EditorFixture`, so no state carries from one case to the next.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // Average brightness of a patch of the window's picture.
    float brightnessAt (const juce::Image& image, juce::Rectangle<int> patch)
    {
        // Sums the brightness of each pixel in the patch and divides by its area, so a 20 by 10
        // patch averages 200 pixels. Callers must pass a non-empty patch, because its area is the
        // divisor.
        float sum = 0.0f;
        for (int y = patch.getY(); y < patch.getBottom(); ++y)
            for (int x = patch.getX(); x < patch.getRight(); ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum / (float) (patch.getWidth() * patch.getHeight());
    }

    // A patch of the silver faceplate away from every control.
    const juce::Rectangle<int> plainPlate { 420, 420, 20, 10 };
}

TEST (EditorConstruction, MonoAndStereoBackgroundsWithoutFade)
{
    // Runs the same checks once for a mono layout and once for a stereo layout; the channel count
    // is streamed into each failure message to tell the two passes apart.
    for (const int channels : { 1, 2 })
    {
        EditorFixture f;
        // The layout is set before `open()` because these checks are about how the editor starts,
        // not about how it reacts to a later change.
        ASSERT_TRUE (f.harness.setChannels (channels));
        auto& e = f.open();

        // The background stays visible in both layouts; only its opacity tells them apart.
        EXPECT_TRUE (widgets (e).monoBackground.isVisible()) << channels;
        // No fade may be running at construction: the background starts at its final opacity
        // instead of animating towards it.
        EXPECT_FALSE (widgets (e).monoBackground.isFading()) << channels;
        // Mono shows the background fully opaque (1.0), while stereo keeps it at 0.0.
        EXPECT_FLOAT_EQ (widgets (e).monoBackground.getOpacity(), channels == 1 ? 1.0f : 0.0f);
        EXPECT_EQ (e.getIndexOfChildComponent (&widgets (e).monoBackground), 0) << "behind every other child";
    }
}

TEST (EditorConstruction, MidSidePlacementReadsPreOnAMonoLayout)
{
    struct Case { int channels; float postClip; const char* text; bool enabled; };
    // Three cases. A mono layout reads PRE and is disabled even with MSPostClip at 1.0. Stereo
    // follows the parameter: 1.0 gives POST and 0.0 gives PRE, with the button enabled either way.
    const Case cases[] { { 1, 1.0f, "M/S: PRE", false }, { 2, 1.0f, "M/S: POST", true }, { 2, 0.0f, "M/S: PRE", true } };

    for (const auto& c : cases)
    {
        EditorFixture f;
        ASSERT_TRUE (f.harness.setChannels (c.channels));
        // Set before `open()`, so the text must come from construction rather than from a later
        // refresh.
        f.harness.setParameter ("MSPostClip", c.postClip);
        auto& e = f.open();

        EXPECT_EQ (widgets (e).advanced.midSideButton.getButtonText(), c.text) << c.channels;
        EXPECT_EQ (widgets (e).advanced.midSideButton.isEnabled(), c.enabled) << c.channels;
        // The mid knob is visible exactly when the button is enabled, so it is hidden on a mono
        // layout.
        EXPECT_EQ (widgets (e).mainFace.midKnob.isVisible(), c.enabled) << c.channels;
        // A disabled button is drawn at alpha 0.35 and an enabled one at 1.0, within 0.01.
        EXPECT_NEAR (widgets (e).advanced.midSideButton.getAlpha(), c.enabled ? 1.0f : 0.35f, 0.01f);
    }
}

TEST (EditorConstruction, BypassedWindowIsDimmedFromTheFirstFrame)
{
    // The plain plate brightness is measured first, in its own scope, so that fixture is gone
    // before the bypassed one opens.
    float plain = 0.0f;
    {
        EditorFixture f;
        plain = brightnessAt (f.open().createComponentSnapshot ({ 0, 0, 752, 480 }), plainPlate);
    }

    EditorFixture f;
    // Bypass is set before `open()`, so the dimmer must already be up at construction and not
    // fading in.
    f.harness.setParameter ("Bypass", 1.0f);
    auto& e = f.open();

    EXPECT_TRUE (widgets (e).bypassDimmer.isVisible());
    EXPECT_FALSE (widgets (e).bypassDimmer.isAnimating());
    EXPECT_NEAR (widgets (e).bypassDimmer.getAlpha(), 0.8f, 0.01f);
    // The shared refresh state must already record bypass as on when the window opens.
    EXPECT_TRUE (refreshState (e).bypassOn.load());

    const auto snapshot = e.createComponentSnapshot ({ 0, 0, 752, 480 });
    // The dimmed plate must be under 35% of the plain brightness. For example, a plain average of
    // 0.8 must fall below 0.28.
    EXPECT_LT (brightnessAt (snapshot, plainPlate), plain * 0.35f);
    // The top row stays undimmed.
    EXPECT_EQ (snapshot.getPixelAt (400, 5), f.open().createComponentSnapshot ({ 0, 0, 752, 480 }).getPixelAt (400, 5));
}

TEST (EditorConstruction, RememberedAdvancedPanelOpensAtFullAlpha)
{
    EditorFixture f;
    // The remembered panel state is set on the processor before `open()`, so the editor has to
    // read it during construction.
    f.harness->setUiAdvPanelOpen (true);
    auto& e = f.open();

    EXPECT_TRUE (widgets (e).advanced.advancedPanel.isVisible());
    // Full alpha, not a value part-way through a fade: a remembered panel opens already shown.
    EXPECT_FLOAT_EQ (widgets (e).advanced.advancedPanel.getAlpha(), 1.0f);
    // With the panel open the expander reads "-" and is toggled on; a new instance shows "+"
    // instead.
    EXPECT_EQ (widgets (e).topBar.expanderButton.getButtonText(), "-");
    EXPECT_TRUE (widgets (e).topBar.expanderButton.getToggleState());
}

TEST (EditorConstruction, NewInstanceTexts)
{
    EditorFixture f;
    // Oversampling 2 and ClipMode 3 are chosen so the texts are checked against non-default
    // values: mode index 2 reads ULTRA and clip mode 3 reads TAPE.
    f.harness.setParameter ("Oversampling", 2.0f);
    f.harness.setParameter ("ClipMode", 3.0f);
    auto& e = f.open();

    EXPECT_EQ (widgets (e).advanced.deltaButton.getButtonText(), "DELTA: OFF");
    EXPECT_FALSE (widgets (e).advanced.deltaButton.getToggleState());
    EXPECT_EQ (widgets (e).advanced.oversamplingButton.getButtonText(), "ULTRA");
    // The button keeps its mode index as a component property, read back here as an int.
    EXPECT_EQ ((int) widgets (e).advanced.oversamplingButton.getProperties()["modeIndex"], 2);
    EXPECT_TRUE (widgets (e).advanced.oversamplingButton.isEnabled());
    EXPECT_EQ (widgets (e).topBar.expanderButton.getButtonText(), "+");
    EXPECT_FALSE (widgets (e).advanced.advancedPanel.isVisible());
    EXPECT_EQ (widgets (e).advanced.safeModeButton.getButtonText(), "SAFE");
    EXPECT_EQ ((int) widgets (e).advanced.safeModeButton.getProperties()["modeIndex"], 1);
    EXPECT_EQ (widgets (e).advanced.versionLabel.getText(), "TROVANELLO v1.5.0");
    EXPECT_EQ (widgets (e).advanced.dualMonoButton.getButtonText(), "STEREO");
    EXPECT_EQ (widgets (e).mainFace.clipModeLabel.getText(), "TAPE");
    EXPECT_EQ (widgets (e).topBar.bypassButton.getButtonText(), "BYP");
    EXPECT_TRUE (widgets (e).info.shortcutsButton.getToggleState());
    EXPECT_FALSE (widgets (e).info.infoPanel.isVisible());
    EXPECT_FALSE (widgets (e).tuning.tuningPanel.isVisible());
    EXPECT_TRUE (widgets (e).topBar.slotAButton.isSelected());
    EXPECT_FALSE (widgets (e).topBar.slotBButton.isSelected());
    // A new instance opens with no dialog and with the poll timer running. The refresh state's
    // counter equals the processor's, so the editor starts in step with it.
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
    EXPECT_TRUE (poller (e).isTimerRunning());
    EXPECT_EQ (refreshState (e).lastStateChangeCounter, f.harness->getStateChangeCounter());
}

TEST (EditorConstruction, WithoutABackgroundImageTheWindowIsFilledDarkened)
{
    EditorFixture f;
    auto& e = f.open();
    // An image must have been loaded before it is cleared, so the test really runs the
    // missing-image paint path.
    ASSERT_TRUE (widgets (e).backgroundImage.isValid());
    // With the image cleared, the paint falls back to the look-and-feel background colour darkened
    // by 0.8.
    widgets (e).backgroundImage = {};

    const auto expected = e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f);
    const auto snapshot = e.createComponentSnapshot ({ 0, 0, 752, 480 });
    // Pixel (5, 470) must match the expected colour exactly, compared as ARGB values.
    EXPECT_EQ (snapshot.getPixelAt (5, 470).getARGB(), expected.getARGB());
}

TEST (EditorConstruction, AaxShortcutFindsEveryBoundControlsParameter)
{
    // Built outside `EditorFixture`, on a processor of the AAX wrapper type, so the editor creates
    // the gesture shield checked below.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (*processor);
    editor->setVisible (true);   // as when hosted

    auto* shield = editor->getGestureShield();
    ASSERT_NE (shield, nullptr);
    // The shield must be the topmost child, lying over every control it maps.
    EXPECT_EQ (editor->getIndexOfChildComponent (shield), editor->getNumChildComponents() - 1);

    auto expectFound = [&] (juce::Component& control, const char* id)
    {
        // Each control's bounds are converted from its parent into editor coordinates, since
        // controls sit inside nested panels, and the shield is queried at that centre.
        const auto centre = editor->getLocalArea (control.getParentComponent(), control.getBounds()).getCentre();
        const auto found = kovAaxAutomation::findParameterAt (*shield, centre);
        EXPECT_TRUE (found.found) << id;
        // The index the shield finds must equal the parameter's own index in the value tree state;
        // the id is streamed to name the failing control.
        EXPECT_EQ (found.index, processor->valueTreeState.getParameter (id)->getParameterIndex()) << id;
    };

    auto& face = widgets (*editor).mainFace;
    expectFound (face.inputKnob, "Input");
    expectFound (face.outputKnob, "Output");
    expectFound (face.ceilingKnob, "Ceiling");
    expectFound (face.driveKnob, "Drive");
    expectFound (face.midKnob, "MidVolume");
    expectFound (face.sideKnob, "SideVolume");
    expectFound (face.hpfKnob, "OutputHPF");
    expectFound (face.lpfKnob, "OutputLPF");
    expectFound (face.clipModeSlider, "ClipMode");
    expectFound (widgets (*editor).topBar.bypassButton, "Bypass");

    // The stepped buttons have no attachment; their tags alone lead the host to them.
    editor->handleCommandMessage ((int) EditorCommandId::toggleExpander);
    // The stepped buttons sit on the advanced panel, so the expander command must open it first;
    // the assert stops the test if it did not.
    ASSERT_TRUE (widgets (*editor).advanced.advancedPanel.isVisible());
    expectFound (widgets (*editor).advanced.safeModeButton, "SafeLimiterMode");
    expectFound (widgets (*editor).advanced.midSideButton, "MSPostClip");

    // The editor is destroyed and messages are pumped while the processor is still alive, so any
    // callback queued by the editor runs against an existing processor.
    editor.reset();
    trovanello::test::pumpMessages (10);
}
