/*
 * Drives the tuning panel of a live editor window that is opened through an EditorFixture over a
 * test harness. Its page button, its placement from the layout table, sliders and switches that
 * write the harness's DspTuning block, reset gestures, typed text, reopening, teardown and
 * snapshots are all covered. The helpers act as a user would: clicks that pump the message loop,
 * text typed into a slider's inner Label, and Alt-clicks and double-clicks built from widgettest
 * mouse events. Expectations come from tuningRows and tuningSwitches, the same table that the row
 * tests check without a window. One test runs audio through EngineRun to show that a switch
 * clicked in the panel changes the output.
 */
#include "EditorTestSupport.h"

#include "editor/panels/TuningRows.h"
#include "tests/processor/EngineRun.h"

using namespace editortest;

namespace
{
    void click (juce::Button& b)
    {
        // triggerClick delivers its click through the message queue, so pumping messages lets
        // onClick run before the test reads the result.
        b.triggerClick();
        trovanello::test::pumpMessages (10);
    }

    // The editable text box of a linear tuning slider.
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        // Returns the first Label child, which is the slider's text box, or null when the slider
        // has none.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // Types text into a slider's box as a user's Return does.
    void type (juce::Slider& slider, const juce::String& text)
    {
        auto* box = textBoxOf (slider);
        ASSERT_NE (box, nullptr);
        // A synchronous notification makes the slider parse the text and set its value before type
        // returns.
        box->setText (text, juce::sendNotificationSync);
    }

    void altClick (juce::Slider& slider)
    {
        // Both events are sent at the slider's centre with Alt held, so the slider handles them as
        // an Alt-click.
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto mods = widgettest::leftButton (juce::ModifierKeys::altModifier);
        slider.mouseDown (widgettest::mouseEvent (slider, centre, mods));
        slider.mouseUp (widgettest::mouseEvent (slider, centre, mods));
    }

    void doubleClick (juce::Slider& slider)
    {
        // mouseDoubleClick is called directly at the centre, so no timing between two real clicks
        // is involved.
        slider.mouseDoubleClick (widgettest::mouseEvent (slider, slider.getLocalBounds().getCentre().toFloat(), widgettest::leftButton(), 2));
    }

    // The components of the panel that are visible now, page button included.
    std::vector<juce::Component*> visibleChildren (TuningPanelWidgets& t)
    {
        // Only visible children are kept. The page button is a child too, and it is the 1 in each
        // page's expected count.
        std::vector<juce::Component*> shown;
        for (auto* c : t.tuningPanel.getChildren())
            if (c->isVisible())
                shown.push_back (c);
        return shown;
    }
}

//==============================================================================
TEST (TuningPanel, ThePageButtonShowsOnePageAtATime)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    // The panel starts hidden, but a child's isVisible reads its own flag, so the page checks
    // below work without showing the panel.
    EXPECT_FALSE (t.tuningPanel.isVisible()) << "hidden in a new window";

    // Visible children per page: rows are a label and a control; DSP adds its six switches.
    struct Page { const char* text; size_t children; juce::Component* sample; juce::Component* notShown; };
    // There are five entries so the cycle ends back on DSP. For example, DRIVE expects 1 + 2 * 21
    // = 43 visible children: the button plus a label and a slider for each of 21 rows. The sample
    // control must be shown on that page and the notShown one hidden.
    const Page pages[] {
        { "PAGE: DSP >",   1 + 2 * 6 + 6, &t.lowCutSliders[1],     &t.tuningScalarSliders[4] },
        { "PAGE: DRIVE >", 1 + 2 * 21,    &t.tuningScalarSliders[4], &t.driveToggle },
        { "PAGE: COMP >",  1 + 2 * 10,    &t.modeOffsetSliders[9], &t.modeTrimSliders[0] },
        { "PAGE: METER >", 1 + 2,         &t.grReleaseKnob,        &t.tuningScalarSliders[0] },
        { "PAGE: DSP >",   1 + 2 * 6 + 6, &t.transientToggle,      &t.grReleaseKnob },
    };

    for (const auto& p : pages)
    {
        SCOPED_TRACE (p.text);
        EXPECT_EQ (t.tuningPageButton.getButtonText(), p.text);
        const auto shown = visibleChildren (t);
        EXPECT_EQ (shown.size(), p.children);
        EXPECT_TRUE (t.tuningPageButton.isVisible());
        // The last child is painted on top, so the page button stays clickable over any row placed
        // under it.
        EXPECT_EQ (t.tuningPanel.getChildren().getLast(), &t.tuningPageButton) << "the page button is in front";
        EXPECT_TRUE (p.sample->isVisible());
        EXPECT_FALSE (p.notShown->isVisible());
        // The page button reads as toggled on every page, not only on some.
        EXPECT_TRUE (t.tuningPageButton.getToggleState());
        click (t.tuningPageButton);
    }
}

// The panel's children are placed from the window's layout table; at 728 pixels the third
// column runs to 751 and is cut by the panel.
TEST (TuningPanel, ChildrenArePlacedFromTheLayoutTable)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    const auto& table = trovanello::layout::tuningPanelChildren;

    // The panel starts at x 12 and is 728 wide, so anything placed past 728 in panel coordinates
    // is cut off.
    EXPECT_EQ (t.tuningPanel.getBounds(), juce::Rectangle<int> (12, 64, 728, 264));
    EXPECT_EQ (t.tuningPageButton.getBounds(), table.tuningPageButton.toRectangle());

    // Each row's label and control must sit exactly where tuningRowBounds puts them, and the label
    // must show the row's text.
    for (const auto& row : tuningRows())
    {
        const auto bounds = tuningRowBounds (row, table);
        EXPECT_EQ (t.labelFor (row).getBounds(), bounds.label.toRectangle()) << row.label;
        EXPECT_EQ (t.sliderFor (row).getBounds(), bounds.control.toRectangle()) << row.label;
        EXPECT_EQ (t.labelFor (row).getText(), row.label);
    }

    for (size_t i = 0; i < tuningSwitches().size(); ++i)
        EXPECT_EQ (t.switchButtons()[i]->getBounds(), tuningSwitches()[i].boundsIn (table).toRectangle()) << tuningSwitches()[i].buttonName;

    // Fixed numbers pin the table. Offset 6 starts at 601 and is 150 wide, so it ends at 751, 23
    // pixels past the panel, as does the first EQ slider and the static bias switch.
    EXPECT_EQ (t.modeEqSliders[0].getRight(), 751);
    EXPECT_EQ (t.staticBiasToggle.getRight(), 751);
    EXPECT_EQ (t.modeOffsetSliders[6].getBounds(), juce::Rectangle<int> (601, 38, 150, 26));
    EXPECT_EQ (t.grReleaseKnob.getBounds(), juce::Rectangle<int> (80, 61, 96, 96));
}

// Every row writes its own field and shows its own text.
TEST (TuningPanel, EachRowWritesItsFieldAndShowsItsText)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    auto& tuning = f.harness->tuning();

    for (const auto& row : tuningRows())
    {
        // The release knob row edits no tuning field, so it is skipped here.
        if (! row.editsTuning())
            continue;

        auto& slider = t.sliderFor (row);
        // Moves the slider to the end of its range that it is not already at, so every write is a
        // real change; a value at its maximum goes to its minimum.
        const auto target = row.initialValue (tuning) == row.maximum ? row.minimum : row.maximum;
        slider.setValue (target, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ ((float) row.initialValue (tuning), (float) target) << row.label;
    }

    struct Case { TuningControl control; int index; double value; const char* text; };
    // The texts show rounding by format: 0.032 in two decimals shows 0.03, while the dB and x rows
    // add their units.
    const Case cases[] {
        { TuningControl::scalarSlider,     0, 0.25,  "0.25" },
        { TuningControl::scalarSlider,     3, 0.032, "0.03" },
        { TuningControl::lowCutSlider,     0, 120.0, "120" },
        { TuningControl::modeTrimSlider,   0, -3.5,  "-3.50 dB" },
        { TuningControl::modeEqSlider,     8, 2.5,   "2.50x" },
        { TuningControl::modeOffsetSlider, 9, 1.25,  "1.25 dB" },
    };

    for (const auto& c : cases)
    {
        const auto& row = *findTuningRow (c.control, c.index);
        auto& slider = t.sliderFor (row);
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text) << row.label;
        EXPECT_EQ (textBoxOf (slider)->getText(), c.text) << row.label;
        // The block keeps the full value and not the shown text, so 0.032 is stored although 0.03
        // is displayed.
        EXPECT_NEAR (row.initialValue (tuning), c.value, 1.0e-6) << row.label;
    }

    // The mode-8 EQ row and the EXCITER scalar are two fields.
    EXPECT_EQ (t.modeEqLabels[8].getText(), "EXCITER EQ");
    EXPECT_EQ (t.tuningScalarLabels[0].getText(), "EXCITER");
    // Writing both rows shows that the mode-8 EQ row and the EXCITER scalar reach different
    // getters.
    t.modeEqSliders[8].setValue (3.0, juce::sendNotificationSync);
    t.tuningScalarSliders[0].setValue (0.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (tuning.getModeEqScale (8), 3.0f);
    EXPECT_FLOAT_EQ (tuning.getExciter(), 0.2f);
}

TEST (TuningPanel, SwitchesWriteTheirFieldsAndTexts)
{
    EditorFixture f;
    // This is done before open(), so the window is built from the changed block.
    f.harness->tuning().setSlewOn (false);   // a switch starts from the block, not from a default
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    auto& tuning = f.harness->tuning();

    const auto& switches = tuningSwitches();
    for (size_t i = 0; i < switches.size(); ++i)
    {
        auto& button = *t.switchButtons()[i];
        const auto& s = switches[i];
        SCOPED_TRACE (s.buttonName);

        const bool initial = s.read (tuning);
        EXPECT_EQ (button.getToggleState(), initial);
        EXPECT_EQ (button.getButtonText(), s.text (initial));

        // Two clicks per switch flip its field and flip it back, so each later switch starts from
        // an unchanged block.
        for (const bool expected : { ! initial, initial })
        {
            click (button);
            EXPECT_EQ (s.read (tuning), expected);
            EXPECT_EQ (button.getButtonText(), s.text (expected));
        }
    }

    // SLEW OFF follows from the setSlewOn(false) before opening, since each switch ends as it
    // began; DRIVE was never set off.
    EXPECT_EQ (t.slewToggle.getButtonText(), "SLEW OFF");
    EXPECT_EQ (t.driveToggle.getButtonText(), "DRIVE ON");
}

// A double-click or an Alt-click returns a slider to where the window opened, not to the
// block's default.
TEST (TuningPanel, DoubleAndAltClickReturnToTheValueAtWindowBuild)
{
    EditorFixture f;
    auto& tuning = f.harness->tuning();
    // Values set before open() become the window-build values that both reset gestures must return
    // to.
    tuning.setSaturationPush (5.0f);
    tuning.setModeAutoGainDb (2, 1.0f);
    tuning.setPostCurveHighPassHz (40.0f);
    auto& e = f.open();
    auto& t = widgets (e).tuning;

    struct Case { juce::Slider* slider; double opened; double moved; };
    const Case cases[] {
        { &t.tuningScalarSliders[4], 5.0, 7.0 },
        { &t.modeTrimSliders[2], 1.0, -10.0 },
        { &t.lowCutSliders[1], 40.0, 300.0 },
    };

    for (const auto& c : cases)
    {
        // Each gesture starts from the moved value, so a gesture that did nothing would fail the
        // check.
        for (const auto& gesture : { doubleClick, altClick })
        {
            c.slider->setValue (c.moved, juce::sendNotificationSync);
            gesture (*c.slider);
            EXPECT_NEAR (c.slider->getValue(), c.opened, 1.0e-9);
        }
    }

    // After the resets the block holds the opening values again, so the gestures also write
    // through to the tuning.
    EXPECT_FLOAT_EQ (tuning.getSaturationPush(), 5.0f);
    EXPECT_FLOAT_EQ (tuning.getModeAutoGainDb (2), 1.0f);
    EXPECT_FLOAT_EQ (tuning.getPostCurveHighPassHz(), 40.0f);

    // The release knob: Alt-click returns to 0.4 and the meter follows.
    auto& knob = t.grReleaseKnob;
    knob.setValue (1.5, juce::sendNotificationSync);
    // The knob sets the gain-reduction meter's release step, which follows it both ways.
    EXPECT_FLOAT_EQ (widgets (e).mainFace.gainReductionMeter.getReleaseStep(), 1.5f);
    altClick (knob);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
    EXPECT_FLOAT_EQ (widgets (e).mainFace.gainReductionMeter.getReleaseStep(), 0.4f);
    // dismissInlineEditors closes any text editor still open on the knob before the fixture goes.
    knob.dismissInlineEditors();
}

// Typed numbers are read as everywhere else in the window: a decimal comma counts, the row's
// unit may follow, the range clamps and text that is no number keeps the value.
TEST (TuningPanel, TypedTextInTheBoxes)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    auto& tuning = f.harness->tuning();

    struct Case { juce::Slider* slider; const char* typed; double expected; };
    // The cases run in order on one window. The "abc" entry for EXCITER expects 0.25 only because
    // the "0,25" entry before it set that value. "9" and "600" show clamping to 8 and 500.
    const Case cases[] {
        { &t.tuningScalarSliders[4], "9",       8.0 },    // SAT PUSH ends at 8
        { &t.tuningScalarSliders[0], "0,25",    0.25 },   // EXCITER
        { &t.tuningScalarSliders[0], "abc",     0.25 },
        { &t.modeTrimSliders[0],     "-3,5 dB", -3.5 },
        { &t.modeEqSliders[3],       "2.5x",    2.5 },
        { &t.lowCutSliders[0],       "600",     500.0 },
    };

    for (const auto& c : cases)
    {
        type (*c.slider, c.typed);
        EXPECT_NEAR (c.slider->getValue(), c.expected, 1.0e-9) << c.typed;
    }

    // The block receives the parsed and clamped values, for example 8 for the typed 9 and 500 for
    // 600.
    EXPECT_FLOAT_EQ (tuning.getSaturationPush(), 8.0f);
    EXPECT_FLOAT_EQ (tuning.getExciter(), 0.25f);
    EXPECT_FLOAT_EQ (tuning.getModeAutoGainDb (0), -3.5f);
    EXPECT_FLOAT_EQ (tuning.getModeEqScale (3), 2.5f);
    EXPECT_FLOAT_EQ (tuning.getPreCurveHighPassHz(), 500.0f);
}

TEST (TuningPanel, AReopenedWindowKeepsTheTuningAndResetsTheKnob)
{
    EditorFixture f;
    auto& first = f.open();
    // Scalar index 1 is RECTIFIER in the row table, which is why getRectifier reads 0.3 at the
    // end.
    widgets (first).tuning.tuningScalarSliders[1].setValue (0.3, juce::sendNotificationSync);
    widgets (first).tuning.modeOffsetSliders[5].setValue (-2.0, juce::sendNotificationSync);
    click (widgets (first).tuning.memoryToggle);
    // The release knob edits no tuning field, so its 2.0 is lost when the window is built again,
    // while the block keeps the slider values and the memory switch.
    widgets (first).tuning.grReleaseKnob.setValue (2.0, juce::sendNotificationSync);

    auto& second = f.open();
    EXPECT_DOUBLE_EQ (widgets (second).tuning.tuningScalarSliders[1].getValue(), 0.3);
    EXPECT_DOUBLE_EQ (widgets (second).tuning.modeOffsetSliders[5].getValue(), -2.0);
    // Memory was clicked off in the first window, and the block carried that into the second.
    EXPECT_FALSE (widgets (second).tuning.memoryToggle.getToggleState());
    EXPECT_EQ (widgets (second).tuning.memoryToggle.getButtonText(), "MEMORY OFF");
    EXPECT_DOUBLE_EQ (widgets (second).tuning.grReleaseKnob.getValue(), 0.4);
    EXPECT_FLOAT_EQ (widgets (second).mainFace.gainReductionMeter.getReleaseStep(), 0.4f);
    EXPECT_FLOAT_EQ (f.harness->tuning().getRectifier(), 0.3f);
}

// The switch clicked in the panel reaches the kernel: full drive with DRIVE OFF is a plain clamp
// at the ceiling, as when the switch is set on the processor.
TEST (TuningPanel, DriveOffClickedInThePanelGivesThePlainClamp)
{
    using namespace trovanello::test;
    const double rate = 48000.0;
    // k is the -6 dB ceiling as linear gain, about 0.501, lowered by a further 0.0001 dB.
    const auto k = juce::Decibels::decibelsToGain (-6.0f - 0.0001f);
    // Peaks of 1.2 lie well above k, so the clamp acts on every cycle.
    const auto input = sine (4800, rate, 440.0, 1.2);

    for (const int mode : { 0, 1, 2, 3, 7, 8 }) // the modes without the 15 Hz filter
    {
        SCOPED_TRACE (mode);
        EngineRun run (rate, 2, { { "Oversampling", 0.0f }, { "Drive", 100.0f }, { "ClipMode", (float) mode },
                                  { "Ceiling", -6.0f }, { "SafeLimiterMode", 0.0f } });
        TrovanelloAudioProcessorEditor editor (*run.harness);
        // The switch is clicked through the panel and not set on the processor, and the two
        // asserts confirm the text and the block before audio runs.
        click (widgets (editor).tuning.driveToggle);
        ASSERT_EQ (widgets (editor).tuning.driveToggle.getButtonText(), "DRIVE OFF");
        ASSERT_FALSE (run.harness->tuning().isDriveOn());

        // Channel 0 must equal the input clamped to plus or minus k, sample by sample, within
        // 3e-7.
        const auto out = run.process ({ input, input }, 480);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (out[0][i], juce::jlimit (-k, k, input[i]), 3.0e-7f) << i;
    }
}

//==============================================================================
// Once the window has begun to close, no tuning callback changes anything.
TEST (TuningPanel, CallbacksDoNothingWhileDestroying)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    auto& tuning = f.harness->tuning();
    // Setting the destroying flag directly puts the window in its closing state without closing
    // it, so every callback below must return early.
    destroyingFlag (e).store (true);

    std::vector<float> before;
    for (const auto& row : tuningRows())
        before.push_back ((float) row.initialValue (tuning));
    // Switch states are captured as a string of 0 and 1 digits, one per switch, in tuningSwitches
    // order.
    const auto switchesBefore = [&] { juce::String s; for (const auto& sw : tuningSwitches()) s << (int) sw.read (tuning); return s; }();

    struct Row { const char* callback; std::function<void()> fire; };
    // Each entry fires one kind of callback: every tuning slider set to mid-range, the release
    // knob, the page button, and each switch.
    const Row rows[] {
        { "tuning sliders", [&] { for (const auto& row : tuningRows())
                                       if (row.editsTuning())
                                           t.sliderFor (row).setValue (row.minimum + 0.5 * (row.maximum - row.minimum), juce::sendNotificationSync); } },
        { "release knob", [&] { t.grReleaseKnob.setValue (2.5, juce::sendNotificationSync); } },
        { "page button", [&] { click (t.tuningPageButton); } },
        { "switches", [&] { for (auto* b : t.switchButtons()) click (*b); } },
    };

    for (const auto& r : rows)
    {
        r.fire();
        std::vector<float> after;
        for (const auto& row : tuningRows())
            after.push_back ((float) row.initialValue (tuning));
        EXPECT_EQ (after, before) << r.callback;
        const auto switchesAfter = [&] { juce::String s; for (const auto& sw : tuningSwitches()) s << (int) sw.read (tuning); return s; }();
        EXPECT_EQ (switchesAfter, switchesBefore) << r.callback;
        // The meter's release step stays 0.4 and the page stays 0, so neither the knob nor the
        // page button took effect.
        EXPECT_FLOAT_EQ (widgets (e).mainFace.gainReductionMeter.getReleaseStep(), 0.4f) << r.callback;
        EXPECT_EQ (parts (e).tuning.page(), 0) << r.callback;
    }
}

// The window's teardown releases every callback the panel installed before its members go.
TEST (TuningPanel, TeardownReleasesTheCallbacks)
{
    EditorFixture f;
    auto& e = f.open();
    auto& t = widgets (e).tuning;
    // releaseCallbacks is called directly on the open window. An empty std::function tests false,
    // which is what each check below relies on.
    parts (e).tuning.releaseCallbacks();

    for (const auto& row : tuningRows())
        EXPECT_FALSE (t.sliderFor (row).onValueChange) << row.label;
    EXPECT_FALSE (t.tuningPageButton.onClick);
    for (auto* b : t.switchButtons())
        EXPECT_FALSE (b->onClick) << b->getName();
}

//==============================================================================
// Pictures for reviewers (<build>/snapshots/): the four pages, a click flash at its height in
// the advanced panel, and the window after G twice, which must be the window before it.
TEST (TuningPanel, Snapshots)
{
    {
        EditorFixture f;
        auto& e = f.open();
        const auto before = e.createComponentSnapshot (e.getLocalBounds());
        widgettest::writeSnapshot (before, "tuning-before-g");

        // G opens the tuning panel. Four page clicks bring it back to DSP, and the second G closes
        // it again.
        e.keyPressed (juce::KeyPress ('g', {}, 'g'));
        for (const char* name : { "tuning-page-dsp", "tuning-page-drive", "tuning-page-comp", "tuning-page-meter" })
        {
            widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), name);
            click (widgets (e).tuning.tuningPageButton);
        }
        e.keyPressed (juce::KeyPress ('g', {}, 'g'));

        const auto after = e.createComponentSnapshot (e.getLocalBounds());
        widgettest::writeSnapshot (after, "tuning-after-g-twice");

        // Pixels are compared one by one; any difference at all, such as a page left off DSP,
        // makes the count non-zero.
        const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly), b (after, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "G twice leaves the window as it was";
    }

    {
        EditorFixture f;
        // The advanced panel is set open in the harness before open(), so the window is built with
        // it showing.
        f.harness->setUiAdvPanelOpen (true);
        auto& e = f.open();
        auto& flash = widgets (e).clickFlashOverlay;
        // buttonClicked is called directly for the safe mode button, which starts the click flash
        // without a real click.
        parts (e).commands.buttonClicked (&widgets (e).advanced.safeModeButton);
        for (int tick = 0; tick < 3; ++tick)   // 50 ms into the 60 ms rise
            flash.timerCallback();
        EXPECT_GT (flash.getAlpha(), 0.2f);
        widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "click-flash-advanced-panel");
    }
}
