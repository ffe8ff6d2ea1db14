/*
 * Tests the AAX automation shortcut support, in which a gesture shield over the editor reports
 * which tagged control lies under a Ctrl+Windows left-click. ScopedProbe replaces the real
 * keyboard and mouse reading, so each test sets modifier state directly before calling
 * automationModifiersDown, findParameterAt or the shield's hitTest and mouseDown. makeProcessor
 * fixes the wrapper type before the processor is built, because the tests expect a shield and
 * parameter tags only under AAX. TestEditor lays out one control of each kind the hit search must
 * tell apart, at fixed bounds that the case tables use as coordinates.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "tests/support/ProcessorHarness.h"
#include "ui/AaxAutomationEditor.h"

namespace
{
    using kovAaxAutomation::InputState;

    // Holds the state the probe reports for as long as it lives and uninstalls the probe on
    // destruction; tests declare it before the editor so it outlives it.
    struct ScopedProbe
    {
        InputState state;
        // The lambda captures this, so later assignments to state are seen by every following
        // query without reinstalling.
        ScopedProbe() { kovAaxAutomation::setInputProbeForTesting ([this] { return state; }); }
        ~ScopedProbe() { kovAaxAutomation::setInputProbeForTesting ({}); }
    };

    // Left button plus Ctrl plus the left Windows key; ModifierTable shows this counts as 1
    // modifier set, or 2 when Alt is added.
    InputState shortcut (bool alt = false)
    {
        InputState s;
        s.ctrl = true;
        s.leftWindows = true;
        s.leftButton = true;
        s.alt = alt;
        return s;
    }

    // The wrapper type is static state read by the next constructor, so it is reset to undefined
    // straight away to keep later processors unaffected.
    std::unique_ptr<TrovanelloAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<TrovanelloAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // Answers by the half of itself that was hit, like a control with two parameters.
    struct SplitControl : public juce::Component, public kovAaxAutomation::ParameterHitTest
    {
        // With split 100 px wide, x below 50 answers 3; editor points 270 and 330 become local x
        // 20 and 80, giving 3 and 4.
        int getParameterIndexAt (juce::Point<int> p) override { return p.x < getWidth() / 2 ? 3 : 4; }
    };

    struct TestEditor : public kovAaxAutomation::Editor
    {
        explicit TestEditor (TrovanelloAudioProcessor& p) : kovAaxAutomation::Editor (p)
        {
            // bogus carries a raw index with no real parameter, to exercise an out-of-range tag.
            for (auto* c : std::initializer_list<juce::Component*> { &drive, &untagged, &disabledKnob, &panel, &split, &field, &bogus })
                addAndMakeVisible (c);

            panel.addAndMakeVisible (knobInPanel);
            setSize (400, 300);
            setVisible (true);   // as when hosted in a window

            // Each control has its own region so that one probe point lands on exactly one
            // control, e.g. drive covers (10,10) to (60,60).
            drive.setBounds (10, 10, 50, 50);
            untagged.setBounds (70, 10, 50, 50);
            disabledKnob.setBounds (130, 10, 50, 50);
            panel.setBounds (10, 100, 200, 100);
            // Bounds are relative to panel, so the nested knob spans editor (20,110) to (70,160)
            // and point (40,130) lands on it.
            knobInPanel.setBounds (10, 10, 50, 50);
            split.setBounds (250, 10, 100, 50);
            field.setBounds (250, 100, 100, 30);
            bogus.setBounds (250, 200, 50, 50);

            auto& state = p.valueTreeState;
            // Tagging is expected to happen only under AAX and only for automatable parameters;
            // the VST3 test checks that drive stays untagged.
            kovAaxAutomation::tagParameterControl (drive, state, "Drive");
            kovAaxAutomation::tagParameterControl (disabledKnob, state, "Ceiling");
            kovAaxAutomation::tagParameterControl (knobInPanel, state, "Input");
            kovAaxAutomation::tagParameterControl (field, state, "Output");
            kovAaxAutomation::tagParameterControl (untagged, state, "Oversampling");   // not automatable
            disabledKnob.setEnabled (false);
            // 999 is written straight into the property, bypassing tagParameterControl, so the
            // lookup must cope with an index that matches no parameter.
            bogus.getProperties().set (kovAaxAutomation::parameterProperty(), 999);
        }

        juce::Slider drive, untagged, disabledKnob, knobInPanel;
        juce::Component panel;
        SplitControl split;
        juce::TextEditor field;
        juce::Component bogus;
    };

    // Reads the index from the processor so expectations follow its parameter order rather than
    // hard-coded numbers.
    int parameterIndexOf (TrovanelloAudioProcessor& p, const juce::String& id)
    {
        return p.valueTreeState.getParameter (id)->getParameterIndex();
    }
}

// The table shows that the left button plays no part in the count: every case leaves it false, yet
// the first three still report 1 or 2; Shift, the right or middle button, or a missing Ctrl or
// Windows key gives 0.
TEST (AaxAutomation, ModifierTable)
{
    ScopedProbe probe;

    struct Case { bool ctrl, shift, alt, lwin, rwin, right, middle; int expected; };
    const Case cases[] = {
        { true, false, false, true, false, false, false, 1 },
        { true, false, false, false, true, false, false, 1 },
        { true, false, true, true, false, false, false, 2 },    // Alt as well
        { false, false, false, true, false, false, false, 0 },  // no Ctrl
        { true, false, false, false, false, false, false, 0 },  // no Windows key
        { true, true, false, true, false, false, false, 0 },    // Shift held
        { true, false, false, true, false, true, false, 0 },    // right button down
        { true, false, false, true, false, false, true, 0 },    // middle button down
        { true, true, true, true, true, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Cleared first so fields set by an earlier case, or by the default-constructed state,
        // never leak into this one.
        probe.state = {};
        probe.state.ctrl = c.ctrl;
        probe.state.shift = c.shift;
        probe.state.alt = c.alt;
        probe.state.leftWindows = c.lwin;
        probe.state.rightWindows = c.rwin;
        probe.state.rightButton = c.right;
        probe.state.middleButton = c.middle;
        EXPECT_EQ (kovAaxAutomation::automationModifiersDown(), c.expected)
            << c.ctrl << c.shift << c.alt << c.lwin << c.rwin << c.right << c.middle;
    }
}

// No probe is installed here, so the real input state is read; the expectation is that this
// platform never reports a Windows key.
TEST (AaxAutomation, WithoutWindowsKeysThisPlatformNeverReportsTheShortcut)
{
    const auto s = kovAaxAutomation::readInputState();
    EXPECT_FALSE (s.leftWindows || s.rightWindows);
    EXPECT_EQ (kovAaxAutomation::automationModifiersDown(), 0);
}

// Under VST3 nothing is set up: no shield, no property on controls, and the editor answers -1 for
// a control.
TEST (AaxAutomation, Vst3HasNoShieldAndNoTags)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    TestEditor editor (*processor);

    EXPECT_EQ (editor.getGestureShield(), nullptr);
    EXPECT_FALSE (editor.drive.getProperties().contains (kovAaxAutomation::parameterProperty()));
    EXPECT_EQ (editor.getControlParameterIndex (editor.drive), -1);
}

TEST (AaxAutomation, ShieldCoversTheEditorAndStaysOnTop)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    TestEditor editor (*processor);
    auto* shield = editor.getGestureShield();
    ASSERT_NE (shield, nullptr);

    // The shield must follow every resize of the editor, checked here at the initial size and
    // again at 500 by 320.
    EXPECT_EQ (shield->getBounds(), editor.getLocalBounds());
    editor.setSize (500, 320);
    EXPECT_EQ (shield->getBounds(), juce::Rectangle<int> (0, 0, 500, 320));

    juce::Label lateChild;
    editor.addAndMakeVisible (lateChild);
    // Even a child added after construction must sit below the shield, so the shield is expected
    // to be the last child.
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), shield);
    EXPECT_FALSE (shield->getWantsKeyboardFocus());
    EXPECT_FALSE (shield->isAccessible());

    // Tags: automatable parameters only.
    EXPECT_EQ ((int) editor.drive.getProperties()[kovAaxAutomation::parameterProperty()], parameterIndexOf (*processor, "Drive"));
    EXPECT_FALSE (editor.untagged.getProperties().contains (kovAaxAutomation::parameterProperty()));

    editor.removeChildComponent (&lateChild);
}

// findParameterAt takes shield-local points; since the shield covers the editor from (0,0), these
// equal editor coordinates.
TEST (AaxAutomation, HitPathTable)
{
    ScopedProbe probe;
    probe.state = shortcut();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    TestEditor editor (*processor);
    auto& shield = *editor.getGestureShield();

    struct Case { const char* what; juce::Point<int> at; bool found; int index; };
    const Case cases[] = {
        { "tagged knob", { 30, 30 }, true, parameterIndexOf (*processor, "Drive") },
        { "untagged (not automatable)", { 90, 30 }, false, -1 },
        { "disabled knob", { 150, 30 }, false, -1 },
        { "knob in panel", { 40, 130 }, true, parameterIndexOf (*processor, "Input") },
        { "panel background", { 150, 180 }, false, -1 },
        { "custom hit test, left half", { 270, 30 }, true, 3 },
        { "custom hit test, right half", { 330, 30 }, true, 4 },
        { "text field", { 300, 110 }, false, -1 },
        { "index out of range", { 270, 220 }, true, -1 },
        { "empty editor area", { 380, 280 }, false, -1 },
    };

    for (const auto& c : cases)
    {
        const auto result = kovAaxAutomation::findParameterAt (shield, c.at);
        EXPECT_EQ (result.found, c.found) << c.what;
        EXPECT_EQ (result.index, c.index) << c.what;
        // hitTest must agree with found, so the shield only captures clicks that land on an
        // automatable control.
        EXPECT_EQ (shield.hitTest (c.at.x, c.at.y), c.found) << c.what;
    }

    // A disabled panel hides its controls too.
    editor.panel.setEnabled (false);
    // The nested knob is still enabled itself; only its parent is disabled, so enablement must be
    // checked up the parent chain.
    EXPECT_FALSE (kovAaxAutomation::findParameterAt (shield, { 40, 130 }).found);
    editor.panel.setEnabled (true);

    // Without the shortcut, or without the left button physically down, clicks pass through.
    for (auto state : { InputState {}, [] { auto s = shortcut(); s.leftButton = false; return s; }(),
                        [] { auto s = shortcut(); s.shift = true; return s; }() })
    {
        // The three states are: nothing held, the shortcut without the left button, and the
        // shortcut with Shift.
        probe.state = state;
        EXPECT_FALSE (shield.hitTest (30, 30));
    }

    probe.state = shortcut (true);
    EXPECT_TRUE (shield.hitTest (30, 30));   // Ctrl + Windows + Alt works like the plain shortcut
}

// A shortcut press stores the hit control's index on the shield, and the editor reports it only
// when asked about the shield.
TEST (AaxAutomation, ShortcutPressReportsTheParameterToTheHost)
{
    ScopedProbe probe;
    probe.state = shortcut();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    TestEditor editor (*processor);
    auto& shield = *editor.getGestureShield();

    shield.mouseDown (widgettest::mouseEvent (shield, { 30.0f, 30.0f }, widgettest::leftButton()));
    EXPECT_EQ (editor.getControlParameterIndex (shield), parameterIndexOf (*processor, "Drive"));
    EXPECT_EQ (editor.getControlParameterIndex (editor.drive), -1);   // only the shield answers

    // A right-button press or a press without the shortcut resets the answer.
    shield.mouseDown (widgettest::mouseEvent (shield, { 30.0f, 30.0f },
                                              juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // A right-button press clears the stored index even with the shortcut held.
    EXPECT_EQ (editor.getControlParameterIndex (shield), -1);

    // Restores a known answer first, so the following reset caused by the missing shortcut is
    // observable.
    shield.mouseDown (widgettest::mouseEvent (shield, { 30.0f, 30.0f }, widgettest::leftButton()));
    probe.state = {};
    shield.mouseDown (widgettest::mouseEvent (shield, { 30.0f, 30.0f }, widgettest::leftButton()));
    EXPECT_EQ (editor.getControlParameterIndex (shield), -1);

    probe.state = shortcut();
    // A shortcut press on the untagged slider also clears the answer, because no parameter is
    // found there.
    shield.mouseDown (widgettest::mouseEvent (shield, { 90.0f, 30.0f }, widgettest::leftButton()));
    EXPECT_EQ (editor.getControlParameterIndex (shield), -1);
}
