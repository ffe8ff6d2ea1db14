/*
 * Tests how the editor picks up parameter changes. Setting a parameter from another thread raises
 * atomic flags in refreshState, and the editor's poll and tick turn those flags into control text,
 * visibility, dimmer fades and a rebuilt preset display. Cases cover bypass fades, which edits
 * count as changing the preset, the name shown for each mode value, and clamping of out-of-range
 * clip mode values. Others cover mono and stereo bus swaps, the oversampling button's hold-off
 * across a wrap of the millisecond clock, and a modal dialog that defers bypass and limits
 * repaints. The last checks that a knob drag reaches the host as a single gesture.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // Drives the fade by hand, one timer step per call, until the overlay stops animating. The
    // limit of 100 steps ends the loop if it never stops, so a stuck fade shows up as a failed
    // check rather than a hang.
    void runFade (EphemeralOverlay& overlay)
    {
        for (int i = 0; i < 100 && overlay.isAnimating(); ++i)
            overlay.timerCallback();
    }

    // Sees every area of the window that asks to be repainted (a component's cached image is told
    // of each repaint inside it), and paints as usual.
    struct RepaintRecorder final : public juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::Component& c) : owner (c) {}

        // Paints through paintEntireComponent with false, so the window still draws itself
        // normally while the recorder sits in its cached-image slot.
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        // A full invalidation is recorded as the whole local bounds, so it shows up as one area
        // covering the window.
        bool invalidateAll() override { areas.add (owner.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };
}

TEST (EditorRefresh, AutomatedBypassFadesTheDimmerAndMarksTheActiveSlot)
{
    EditorFixture f;
    auto& e = f.open();
    const int active = f.harness->comparison().activeSlot();
    // The active slot starts clean, so the bypass change below is the only thing that can mark it
    // dirty.
    ASSERT_FALSE (f.harness->comparison().isSlotDirty (active));

    // The flags can be read at once, before any poll, because the thread's set writes them
    // directly.
    f.setFromThread ("Bypass", 1.0f);
    EXPECT_TRUE (refreshState (e).bypassOn.load());
    EXPECT_FALSE (refreshState (e).stateModified.load()) << "bypass is not an edit of the preset";
    EXPECT_TRUE (f.harness->comparison().isSlotDirty (active)) << "yet it is tracked";

    // poll starts the dimmer fade, and runFade finishes it at the alpha of about 0.8 where the
    // dimmer settles.
    f.poll();
    EXPECT_TRUE (widgets (e).bypassDimmer.isVisible());
    EXPECT_TRUE (widgets (e).bypassDimmer.isAnimating());
    runFade (widgets (e).bypassDimmer);
    EXPECT_NEAR (widgets (e).bypassDimmer.getAlpha(), 0.8f, 0.01f);

    // The counter moved: the next tick rebuilds the preset display.
    f.tick();
    // tick raises presetDisplayDirty and the next poll clears it while rebuilding the display.
    EXPECT_TRUE (refreshState (e).presetDisplayDirty.load());
    f.poll();
    EXPECT_FALSE (refreshState (e).presetDisplayDirty.load());

    // Setting bypass back to 0 makes the slot clean again, so the dirty mark follows the current
    // value rather than the number of edits. The fade that follows ends with the dimmer hidden.
    f.setFromThread ("Bypass", 0.0f);
    EXPECT_FALSE (f.harness->comparison().isSlotDirty (active));
    f.poll();
    runFade (widgets (e).bypassDimmer);
    EXPECT_FALSE (widgets (e).bypassDimmer.isVisible());
    f.tick();
    EXPECT_TRUE (refreshState (e).presetDisplayDirty.load());
}

TEST (EditorRefresh, EditsRaiseStateModifiedUnlessTheWindowSuppressesThem)
{
    EditorFixture f;
    auto& e = f.open();

    // A Drive edit raises stateModified, and the next poll consumes the flag.
    f.setFromThread ("Drive", 70.0f);
    EXPECT_TRUE (refreshState (e).stateModified.load());
    f.poll();
    EXPECT_FALSE (refreshState (e).stateModified.load());

    // While updateSuppressionCount is nonzero, edits leave stateModified down. The count goes back
    // to 0 so that later edits raise the flag again.
    refreshState (e).updateSuppressionCount.store (1);
    f.setFromThread ("Drive", 20.0f);
    EXPECT_FALSE (refreshState (e).stateModified.load());
    refreshState (e).updateSuppressionCount.store (0);

    // While a preset load runs only the oversampling flag goes up.
    presetState (e).presetLoadInProgress.store (true);
    f.setFromThread ("Drive", 30.0f);
    f.setFromThread ("SafeLimiterMode", 2.0f);
    f.setFromThread ("Oversampling", 1.0f);
    EXPECT_FALSE (refreshState (e).stateModified.load());
    EXPECT_FALSE (refreshState (e).safeModeChanged.load());
    EXPECT_TRUE (refreshState (e).oversamplingChanged.load());
    presetState (e).presetLoadInProgress.store (false);
}

TEST (EditorRefresh, ParametersSetFromAThreadShowAfterOnePoll)
{
    // Each case gives a parameter, a plain value, a function that returns the control showing it,
    // the text expected there and the expected modeIndex property. A modeIndex of -1 marks a
    // control with no property to check.
    struct Case { const char* id; float value; juce::Component* (*control) (TrovanelloAudioProcessorEditor&); const char* text; int modeIndex; };
    auto safe = [] (TrovanelloAudioProcessorEditor& e) -> juce::Component* { return &widgets (e).advanced.safeModeButton; };
    auto dual = [] (TrovanelloAudioProcessorEditor& e) -> juce::Component* { return &widgets (e).advanced.dualMonoButton; };
    auto ms = [] (TrovanelloAudioProcessorEditor& e) -> juce::Component* { return &widgets (e).advanced.midSideButton; };
    auto os = [] (TrovanelloAudioProcessorEditor& e) -> juce::Component* { return &widgets (e).advanced.oversamplingButton; };
    auto clip = [] (TrovanelloAudioProcessorEditor& e) -> juce::Component* { return &widgets (e).mainFace.clipModeLabel; };

    const Case cases[] {
        { "SafeLimiterMode", 0.0f, safe, "OFF", 0 }, { "SafeLimiterMode", 1.0f, safe, "SAFE", 1 },
        { "SafeLimiterMode", 2.0f, safe, "AGGRO", 2 },
        { "DualMono", 1.0f, dual, "DUAL MONO", -1 }, { "DualMono", 0.0f, dual, "STEREO", -1 },
        { "MSPostClip", 1.0f, ms, "M/S: POST", -1 }, { "MSPostClip", 0.0f, ms, "M/S: PRE", -1 },
        { "Oversampling", 0.0f, os, "ZERO", 0 }, { "Oversampling", 1.0f, os, "HQ", 1 }, { "Oversampling", 2.0f, os, "ULTRA", 2 },
        { "ClipMode", 3.0f, clip, "TAPE", -1 }, { "ClipMode", 0.0f, clip, "HARD", -1 }, { "ClipMode", 9.0f, clip, "CRUSH", -1 },
    };

    EditorFixture f;
    auto& e = f.open();

    for (const auto& c : cases)
    {
        // Start from another value so every row is a change.
        f.harness.setParameter (c.id, c.value == 0.0f ? 1.0f : 0.0f);
        // The first poll absorbs the setup change, so the second poll shows only the value set
        // from the thread.
        f.poll();
        f.setFromThread (c.id, c.value);
        f.poll();

        auto* control = c.control (e);
        // Labels and buttons keep their text differently, so the control is read as a Label when
        // it is one and as a Button otherwise.
        const auto text = dynamic_cast<juce::Label*> (control) != nullptr ? dynamic_cast<juce::Label*> (control)->getText()
                                                                          : dynamic_cast<juce::Button*> (control)->getButtonText();
        EXPECT_EQ (text, c.text) << c.id << " = " << c.value;
        if (c.modeIndex >= 0)
        {
            EXPECT_EQ ((int) control->getProperties()["modeIndex"], c.modeIndex) << c.id << " = " << c.value;
        }
    }
}

TEST (EditorRefresh, ClipModeNamesOutsideTheRangeClampToTheEnds)
{
    EditorFixture f;
    auto& e = f.open();

    // The label reads the raw value, which a host can only move inside the range; a stale or
    // foreign value outside it still names a curve.
    auto* raw = f.harness->valueTreeState.getRawParameterValue ("ClipMode");
    for (const auto& [value, name] : { std::pair { -1.0f, "HARD" }, std::pair { 12.0f, "CRUSH" }, std::pair { 3.0f, "TAPE" } })
    {
        // The raw atomic is written directly, which sets no flag, so raise tells the poller to
        // refresh before poll reads the value. For example, -1 must clamp to the first name, HARD,
        // and 12 to the last, CRUSH.
        raw->store (value);
        poller (e).raise();
        f.poll();
        EXPECT_EQ (widgets (e).mainFace.clipModeLabel.getText(), name) << value;
    }
}

TEST (EditorRefresh, BusLayoutSwapsWithinOneTick)
{
    EditorFixture f;
    auto& e = f.open();
    // The first tick records the stereo layout that the swaps below start from.
    f.tick();
    ASSERT_TRUE (parts (e).refresh.isStereoLayout());

    // Only a tick runs between each channel change and its checks, so the bus layout is picked up
    // on the tick path rather than by poll.
    ASSERT_TRUE (f.harness.setChannels (1));
    f.tick();
    EXPECT_FALSE (widgets (e).advanced.dualMonoButton.isEnabled());
    EXPECT_EQ (widgets (e).advanced.dualMonoButton.getButtonText(), "MONO");
    EXPECT_FALSE (widgets (e).mainFace.midKnob.isVisible());
    EXPECT_FALSE (widgets (e).mainFace.sideLabel().isVisible());
    EXPECT_FALSE (widgets (e).advanced.midSideButton.isEnabled());
    EXPECT_EQ (widgets (e).advanced.midSideButton.getButtonText(), "M/S: PRE");
    EXPECT_TRUE (widgets (e).monoBackground.isFading());

    ASSERT_TRUE (f.harness.setChannels (2));
    f.tick();
    EXPECT_TRUE (widgets (e).advanced.dualMonoButton.isEnabled());
    EXPECT_EQ (widgets (e).advanced.dualMonoButton.getButtonText(), "STEREO");
    EXPECT_TRUE (widgets (e).mainFace.midKnob.isVisible());
    EXPECT_TRUE (widgets (e).advanced.midSideButton.isEnabled());

    // The mono background's fade runs on the message loop, so pumping must finish it.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return ! widgets (e).monoBackground.isFading(); }));
}

TEST (EditorRefresh, OversamplingHoldOffAcrossTheCounterWrap)
{
    EditorFixture f;
    auto& e = f.open();
    juce::uint32 clock = 0xFFFFFF00u;   // 256 ms before the wrap
    parts (e).clock.millisecondClock = [&clock] { return clock; };

    // The first click steps Oversampling to 1 and disables the button for the hold-off.
    widgets (e).advanced.oversamplingButton.triggerClick();
    trovanello::test::pumpMessages (20);
    EXPECT_FALSE (widgets (e).advanced.oversamplingButton.isEnabled());
    EXPECT_EQ (f.harness.plainValue ("Oversampling"), 1.0f);

    // A second click within 500 ms does not step again, across the wrap too.
    clock += 400;
    // The button is enabled by hand so the click reaches its handler, which means the hold-off
    // itself must refuse the step. The clock has now passed the wrap by 144 ms, since 400 - 256 =
    // 144, yet the elapsed time still reads as 400.
    widgets (e).advanced.oversamplingButton.setEnabled (true);
    widgets (e).advanced.oversamplingButton.triggerClick();
    trovanello::test::pumpMessages (20);
    EXPECT_EQ (f.harness.plainValue ("Oversampling"), 1.0f);
    // tick finds the hold-off still running and disables the button again.
    f.tick();
    EXPECT_FALSE (widgets (e).advanced.oversamplingButton.isEnabled());

    // Now 501 ms have passed since the click, beyond the 500 ms hold-off. tick enables the button
    // and clears the deadline to 0.
    clock += 101;
    f.tick();
    EXPECT_TRUE (widgets (e).advanced.oversamplingButton.isEnabled());
    EXPECT_EQ (parts (e).advanced.oversamplingHoldOffDeadline(), 0u);
}

TEST (EditorRefresh, ADialogHidesTheDimmerAndBypassUnderItWaitsForItToClose)
{
    EditorFixture f;
    // Bypass is set before open, so the window starts with the dimmer already shown.
    f.harness.setParameter ("Bypass", 1.0f);
    auto& e = f.open();
    ASSERT_TRUE (widgets (e).bypassDimmer.isVisible());

    auto owned = std::make_unique<PlainOverlay>();
    auto* first = owned.get();
    e.showModalOverlay (std::move (owned));
    EXPECT_FALSE (widgets (e).bypassDimmer.isVisible()) << "hidden at once";
    EXPECT_FALSE (widgets (e).bypassDimmer.isAnimating());

    // Toggled off and on under the dialog: only recorded.
    f.setFromThread ("Bypass", 0.0f);
    f.poll();
    f.setFromThread ("Bypass", 1.0f);
    f.poll();
    EXPECT_FALSE (widgets (e).bypassDimmer.isVisible());

    // Closing the dialog shows the dimmer for the last recorded bypass value. It appears straight
    // at its settled alpha, with no fade.
    e.removeModalOverlay (first);
    EXPECT_TRUE (widgets (e).bypassDimmer.isVisible());
    EXPECT_FALSE (widgets (e).bypassDimmer.isAnimating());
    EXPECT_NEAR (widgets (e).bypassDimmer.getAlpha(), 0.8f, 0.01f);
}

// Host automation may flip "Bypass" on every block. Under a dialog nothing of the window shows
// it but the BYP button: each poll used to restack the dimmer, the top row and the dialog, which
// repainted the whole window (the dialog's shadow included) 60 times a second, and in a Debug
// build under load that kept the message loop painting and never returning to its events.
TEST (EditorRefresh, BypassFlippedUnderADialogRepaintsOnlyItsButton)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    // The save preset dialog is a modal overlay, so every bypass change below happens under it.
    parts (e).presets.flows().showSavePresetDialog();
    ASSERT_TRUE (parts (e).overlays.isDialogOpen());

    auto* recorder = new RepaintRecorder (e);
    e.setCachedComponentImage (recorder);   // owned by the window from here on
    recorder->areas.clear();                 // (installing it repaints everything once)

    // Eight alternating values stand for a host flipping Bypass on each block, and each one is
    // polled so that every flip is shown.
    for (int block = 0; block < 8; ++block)
    {
        f.harness.setParameter ("Bypass", block % 2 == 0 ? 1.0f : 0.0f);
        f.poll();
    }

    // The button, and the clip-mode name every poll rewrites.
    const auto button = widgets (e).topBar.bypassButton.getBounds();
    const auto clipModeName = widgets (e).mainFace.clipModeLabel.getBounds();
    EXPECT_TRUE (recorder->areas.intersects (button)) << "the button shows the automation";

    // Every recorded area must lie inside the button or the clip-mode label. A repaint of the
    // dimmer, the top row or the dialog would fail this check.
    for (const auto& area : recorder->areas)
        EXPECT_TRUE (button.contains (area) || clipModeName.contains (area)) << area.toString();

    // The window owns the recorder, so clearing its cached image deletes the recorder before the
    // fixture ends.
    e.setCachedComponentImage (nullptr);
}

TEST (EditorRefresh, ControlsFollowTheirParametersBothWays)
{
    EditorFixture f;
    auto& e = f.open();

    f.setFromThread ("Drive", 64.0f);
    // The knob follows the parameter asynchronously, so the test pumps until it reaches 64 within
    // 1e-3.
    trovanello::test::pumpMessagesUntil ([&] { return std::abs (widgets (e).mainFace.driveKnob.getValue() - 64.0) < 1e-3; });
    EXPECT_NEAR (widgets (e).mainFace.driveKnob.getValue(), 64.0, 1e-3);

    // A drag is one gesture the host can record.
    struct GestureWatch : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, values = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } watch;
    // The listener is attached only around the drag, so the Drive change above is not counted.
    auto& ceiling = f.harness.parameter ("Ceiling");
    ceiling.addListener (&watch);

    auto& knob = widgets (e).mainFace.ceilingKnob;
    const juce::Point<float> centre { 64.0f, 64.0f };
    // Down, one drag 40 pixels downward, and up must make one gesture: a single begin and end,
    // with at least one value change between them.
    knob.mouseDown (widgettest::mouseEvent (knob, centre, widgettest::leftButton()));
    knob.mouseDrag (widgettest::mouseEvent (knob, centre.translated (0.0f, 40.0f), widgettest::leftButton()));
    knob.mouseUp (widgettest::mouseEvent (knob, centre.translated (0.0f, 40.0f), juce::ModifierKeys()));
    ceiling.removeListener (&watch);

    EXPECT_EQ (watch.begins, 1);
    EXPECT_EQ (watch.ends, 1);
    EXPECT_GT (watch.values, 0);
    // The stored plain value must match where the knob stopped.
    EXPECT_NEAR (f.harness.plainValue ("Ceiling"), knob.getValue(), 1e-3);
}
