// Inline value entry with real windows, keyboard focus and mouse dispatch: runs under Xvfb.

#include "tests/ui/WidgetTestSupport.h"

#include "ui/InteractiveSlider.h"
#include "ui/LookAndFeels.h"

namespace
{
    using widgettest::pumpMessages;
    using widgettest::pumpMessagesUntil;
    using widgettest::waitForFirstFocusIn;

    // A desktop window holding a slider and, optionally, its name label beside it, like the editor.
    struct TestWindow : public juce::Component
    {
        // Builds a window with a slider over -24..24 at (40, 40), size 64 by 64, value 0. With
        // withValueLabel it adds a name label "in" below the slider. It then puts the window on
        // the desktop and waits in waitForFirstFocusIn before returning, so every test starts from
        // a focused window.
        explicit TestWindow (bool withValueLabel)
        {
            setSize (320, 240);
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setRange (-24.0, 24.0);
            slider.setValue (0.0, juce::dontSendNotification);
            slider.setBounds (40, 40, 64, 64);
            slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            addAndMakeVisible (slider);

            if (withValueLabel)
            {
                label.setText ("in", juce::dontSendNotification);
                label.setBounds (24, 110, 96, 24);
                // The label takes no clicks, so a press over it is dispatched to the window and
                // not to the label.
                label.setInterceptsMouseClicks (false, false);
                addAndMakeVisible (label);
                // Attaching a value label makes a double-click open the input capsule
                // (CapsuleReturnCommitsOnce); without one, the slider opens its own label editor.
                slider.setValueLabel (&label);
            }

            // The point (250, 180) used by the tests as a press outside the entry falls inside
            // this component (x 200..300, y 150..210), so such a press lands on a real sibling and
            // not on bare window.
            addAndMakeVisible (elsewhere);
            elsewhere.setBounds (200, 150, 100, 60);

            // windowIsTemporary keeps the test window out of the taskbar; the window still gets a
            // real peer, which click() and the focus tests dispatch through.
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setTopLeftPosition (100, 100);
            setVisible (true);
            toFront (true);
            waitForFirstFocusIn (*this);
        }

        // The entry is dismissed while the slider, label and window still exist; only then are the
        // members destroyed. ClosingTheWindowWithTheCapsuleOpenLeavesNothingBehind depends on
        // this, because no callback of a closed window may run later.
        ~TestWindow() override
        {
            slider.dismissInlineEditors();
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

        // A real press and release at a point of this window, dispatched like the platform does.
        void click (juce::Point<int> local)
        {
            // ASSERT_NE in a void member only returns from click(); the failure is still recorded
            // for the test.
            auto* peer = getPeer();
            ASSERT_NE (peer, nullptr);
            // The desktop mouse position is moved to the same global point before the events, so
            // the position the framework reads agrees with the one dispatched.
            juce::Desktop::setMousePosition (localPointToGlobal (local));
            const auto pos = local.toFloat();
            // The press carries the left-button modifier and the release carries none, both at the
            // same point. The peer treats the pair as one click and hit-tests it as it would a
            // real click.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            // The 30 ms pump lets asynchronous work started by the click, such as focus changes
            // and deferred deletion, run before the caller checks anything.
            pumpMessages (30);
        }

        void doubleClickSlider()
        {
            // mouseDoubleClick is called directly, with a click count of 2 at the centre of the 64
            // by 64 slider. Only the entry that follows goes through real focus.
            slider.mouseDoubleClick (widgettest::mouseEvent (slider, { 32.0f, 32.0f }, widgettest::leftButton(), 2));
            // The label editor and the capsule's field are both TextEditors, so this one wait
            // covers either kind of entry opening and taking the focus.
            pumpMessagesUntil ([] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; });
        }

        InteractiveSlider slider;
        juce::Label label;
        juce::Component elsewhere;
    };

    juce::TextEditor* labelEditor (InteractiveSlider& slider)
    {
        // Returns null when the slider has no inline label. That is the case in capsule mode, or
        // once the label editor's entry has closed.
        auto* label = slider.getInlineEditLabel();
        return label != nullptr ? label->getCurrentTextEditor() : nullptr;
    }

    void press (juce::TextEditor& editor, int keyCode)
    {
        // keyPressed is called on the editor itself rather than through the peer; the pump then
        // lets the commit or cancel settle.
        editor.keyPressed (juce::KeyPress (keyCode));
        pumpMessages (30);
    }
}

class InlineEntryWindow : public ::testing::Test
{
protected:
    // The lock is a fixture member, so it is taken before the test body runs and released after
    // the window is gone. Window tests therefore do not share the display at the same time.
    widgettest::ScopedDisplayLock displayLock;
};

TEST_F (InlineEntryWindow, LabelEditorReturnCommitsOnce)
{
    REQUIRE_DISPLAY();
    TestWindow window (false);
    int changes = 0;
    // Counting notifications shows that Return commits once, with no second change from the editor
    // closing.
    window.slider.onValueChange = [&] { ++changes; };

    window.doubleClickSlider();
    auto* editor = labelEditor (window.slider);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (window.slider.isInlineEditActive());
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    // The editor opens empty, so typed text replaces the value instead of editing its formatted
    // text.
    EXPECT_TRUE (editor->getText().isEmpty());

    // A comma counts as the decimal point, and the value is cut to two decimals, not rounded:
    // "-3,999" becomes -3.99, not -4.00.
    editor->insertTextAtCaret ("-3,999");
    press (*editor, juce::KeyPress::returnKey);

    EXPECT_DOUBLE_EQ (window.slider.getValue(), -3.99);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (window.slider.isInlineEditActive());
    EXPECT_EQ (window.slider.getInlineEditLabel(), nullptr);
    // A commit leaves the value fully highlighted and starts the 2500 ms hold before the highlight
    // decays.
    EXPECT_FLOAT_EQ (window.slider.getValueHighlightLevel(), 1.0f);
    EXPECT_EQ (window.slider.getHighlightTimerInterval(), 2500);

    // The finished label editor is gone after the next message-loop turn.
    pumpMessagesUntil ([&window] { return window.slider.getNumChildComponents() == 0; });
    EXPECT_EQ (window.slider.getNumChildComponents(), 0);
    EXPECT_EQ (changes, 1);
}

TEST_F (InlineEntryWindow, LabelEditorEscapeAndClickElsewhereKeepTheValue)
{
    REQUIRE_DISPLAY();
    TestWindow window (false);
    window.slider.setValue (4.0, juce::dontSendNotification);

    window.doubleClickSlider();
    auto* editor = labelEditor (window.slider);
    ASSERT_NE (editor, nullptr);
    // The 12 typed here is thrown away by Escape; the value must stay 4.0.
    editor->insertTextAtCaret ("12");
    press (*editor, juce::KeyPress::escapeKey);

    EXPECT_DOUBLE_EQ (window.slider.getValue(), 4.0);
    EXPECT_FALSE (window.slider.isInlineEditActive());
    EXPECT_FLOAT_EQ (window.slider.getValueHighlightLevel(), 1.0f);   // the value still shows
    EXPECT_EQ (window.slider.getHighlightTimerInterval(), 2500);

    // A second entry, this time ended by a press on the sibling component instead of a key. Like
    // Escape, it keeps the old value.
    window.doubleClickSlider();
    editor = labelEditor (window.slider);
    ASSERT_NE (editor, nullptr);
    editor->insertTextAtCaret ("13");
    window.click ({ 250, 180 });

    EXPECT_DOUBLE_EQ (window.slider.getValue(), 4.0);
    EXPECT_FALSE (window.slider.isInlineEditActive());
    EXPECT_FLOAT_EQ (window.slider.getValueHighlightLevel(), 1.0f);
}

TEST_F (InlineEntryWindow, CapsuleReturnCommitsOnce)
{
    REQUIRE_DISPLAY();
    TestWindow window (true);
    int parses = 0;
    // The counter shows that two Returns in a row parse the text only once.
    window.slider.valueParser = [&] (const juce::String& text, double current)
    {
        ++parses;
        double v = 0.0;
        return parseValueText (text, v) ? v : current;
    };
    // The format has one decimal plus a unit, so a committed -3.5 shows as "-3.5dB" on the label.
    window.slider.valueFormatter = [] (double v) { return juce::String (v, 1) + "dB"; };

    // The fades run on a clock this test moves, so the steps below do not race real time.
    juce::uint32 now = 1000;
    // The slider reads time only through this hook, so the fades move only when the test advances
    // now.
    window.slider.millisecondClock = [&] { return now; };

    window.doubleClickSlider();
    auto* capsule = window.slider.getInputCapsule();
    ASSERT_NE (capsule, nullptr);
    // The capsule is a child of the window, not of the slider, so it can sit over the label
    // outside the slider's bounds.
    EXPECT_EQ (capsule->getParentComponent(), &window);
    // The label's centre is (24 + 48, 110 + 12) = (72, 122). A 64 by 32 capsule centred there has
    // its top-left corner at (40, 106).
    EXPECT_EQ (capsule->getBounds(), juce::Rectangle<int> (72 - 32, 122 - 16, 64, 32));   // centred on the label
    // The label stays visible but fully transparent under the capsule, so it keeps its place in
    // the layout while hidden.
    EXPECT_FLOAT_EQ (window.label.getAlpha(), 0.0f);
    EXPECT_TRUE (window.label.isVisible());
    EXPECT_TRUE (capsule->getEditor().hasKeyboardFocus (false));

    // The surrounding spaces and the comma decimal show that the custom parser gets text the
    // default parseValueText accepts.
    capsule->getEditor().insertTextAtCaret (" -3,5 ");
    press (capsule->getEditor(), juce::KeyPress::returnKey);
    // The second Return reaches an entry that has already committed. The checks below expect one
    // parse and an unchanged value.
    press (capsule->getEditor(), juce::KeyPress::returnKey);

    EXPECT_EQ (parses, 1);
    EXPECT_DOUBLE_EQ (window.slider.getValue(), -3.5);
    EXPECT_EQ (window.label.getText(), "-3.5dB");
    // After the commit the label shows the new value, fading in, instead of going back to the
    // name.
    EXPECT_EQ (window.slider.getLabelState(), InteractiveSlider::ValueLabelState::fadingInValue);

    // The capsule fades out and deletes itself.
    now += 100;
    pumpMessagesUntil ([&window] { return window.slider.getInputCapsule() == nullptr; });
    EXPECT_EQ (window.slider.getInputCapsule(), nullptr);
    // The three children are the slider, the label and elsewhere; the deleted capsule no longer
    // counts.
    EXPECT_EQ (window.getNumChildComponents(), 3);
    EXPECT_EQ (window.slider.getLabelState(), InteractiveSlider::ValueLabelState::holdingValue);
}

TEST_F (InlineEntryWindow, CapsuleEscapeAndOutsideClickCancelInsideClickDoesNot)
{
    REQUIRE_DISPLAY();
    TestWindow window (true);
    window.slider.setValue (2.0, juce::dontSendNotification);
    juce::uint32 now = 1000;
    window.slider.millisecondClock = [&] { return now; };

    window.doubleClickSlider();
    auto* capsule = window.slider.getInputCapsule();
    ASSERT_NE (capsule, nullptr);
    capsule->getEditor().insertTextAtCaret ("9");
    press (capsule->getEditor(), juce::KeyPress::escapeKey);
    EXPECT_DOUBLE_EQ (window.slider.getValue(), 2.0);
    // Escape sends the label straight back to its name, fading in, with no value shown.
    EXPECT_EQ (window.slider.getLabelState(), InteractiveSlider::ValueLabelState::fadingInName);
    EXPECT_EQ (window.label.getText(), "in");
    now += 100;
    pumpMessagesUntil ([&window] { return window.slider.getInputCapsule() == nullptr; });
    EXPECT_EQ (window.slider.getInputCapsule(), nullptr);

    window.doubleClickSlider();
    capsule = window.slider.getInputCapsule();
    ASSERT_NE (capsule, nullptr);
    capsule->getEditor().insertTextAtCaret ("9");

    // A press inside the capsule (beside its text field) keeps it open.
    window.click (capsule->getBounds().getTopLeft() + juce::Point<int> (3, 3));
    // The pointer is the same object, so the press beside the field neither closed nor replaced
    // the capsule.
    EXPECT_EQ (window.slider.getInputCapsule(), capsule);
    EXPECT_NE (capsule->getState(), InlineInputCapsule::closing);

    // A press anywhere else cancels it.
    window.click ({ 250, 180 });
    // The outside press cancels the entry, so the typed 9 is never parsed.
    EXPECT_DOUBLE_EQ (window.slider.getValue(), 2.0);
    now += 100;
    pumpMessagesUntil ([&window] { return window.slider.getInputCapsule() == nullptr; });
    EXPECT_EQ (window.slider.getInputCapsule(), nullptr);
    EXPECT_FALSE (window.slider.isInlineEditActive());
}

TEST_F (InlineEntryWindow, ClosingTheWindowWithTheCapsuleOpenLeavesNothingBehind)
{
    REQUIRE_DISPLAY();
    int callbacks = 0;

    {
        TestWindow window (true);
        // The parser only counts calls. Any call after the window is gone would raise callbacks
        // above zero.
        window.slider.valueParser = [&] (const juce::String&, double current) { ++callbacks; return current; };
        window.doubleClickSlider();
        ASSERT_NE (window.slider.getInputCapsule(), nullptr);
        window.slider.getInputCapsule()->getEditor().insertTextAtCaret ("5");
        // The window's destructor dismisses the entry, then the slider and label go.
    }

    // Another window gets a real press: no listener of the closed window may be called.
    TestWindow other (false);
    // The two presses land on the sibling component and in the window's corner; the 100 ms pump
    // lets any pending message from the closed window run.
    other.click ({ 250, 180 });
    other.click ({ 10, 10 });
    pumpMessages (100);
    EXPECT_EQ (callbacks, 0);
}

TEST_F (InlineEntryWindow, SliderDeletedWithCapsuleOpenWithoutExplicitDismiss)
{
    REQUIRE_DISPLAY();
    juce::Component host;
    host.setSize (300, 200);
    juce::Label label ({}, "out");
    label.setBounds (20, 150, 96, 24);
    host.addAndMakeVisible (label);
    // This host gets no waitForFirstFocusIn; the test only needs the capsule to open and then the
    // slider to be deleted.
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    host.toFront (true);

    auto slider = std::make_unique<InteractiveSlider>();
    slider->setBounds (20, 20, 64, 64);
    host.addAndMakeVisible (*slider);
    slider->setValueLabel (&label);
    slider->mouseDoubleClick (widgettest::mouseEvent (*slider, { 10.0f, 10.0f }, widgettest::leftButton(), 2));
    pumpMessages (60);
    // The three children are the label, the slider and the capsule, since the capsule is parented
    // to the slider's parent.
    ASSERT_EQ (host.getNumChildComponents(), 3);

    slider.reset();   // its destructor deletes the capsule without calling back
    // Only the label is left, so deleting the slider also took its capsule out of the host.
    EXPECT_EQ (host.getNumChildComponents(), 1);

    auto* peer = host.getPeer();
    juce::Desktop::setMousePosition (host.localPointToGlobal (juce::Point<int> (200, 20)));
    // No expectation follows the press and release over an empty part of the host. The test passes
    // if dispatching them touches neither the deleted slider nor the capsule.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 20.0f },
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 20.0f }, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    pumpMessages (60);
}

TEST_F (InlineEntryWindow, DialogTextFieldShowsItsOutlineOnlyWithFocus)
{
    REQUIRE_DISPLAY();
    KovDialogLookAndFeel lnf;
    juce::Component host;
    host.setSize (200, 100);
    juce::TextEditor field, other;
    field.setLookAndFeel (&lnf);
    // With this opaque background colour, an unfocused field's top edge must read exactly
    // 0xff303030 when no outline is drawn.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff303030));
    field.setBounds (20, 20, 160, 32);
    other.setBounds (20, 60, 160, 30);
    host.addAndMakeVisible (field);
    host.addAndMakeVisible (other);
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    host.toFront (true);
    waitForFirstFocusIn (host);

    const auto outlinePixel = [&]
    {
        // The pixel at (80, 0) is the middle of the 160-pixel-wide field's top edge, where an
        // outline would be.
        const auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (80, 0);
    };

    other.grabKeyboardFocus();
    pumpMessagesUntil ([&other] { return other.hasKeyboardFocus (true); });
    EXPECT_EQ (outlinePixel().getARGB(), 0xff303030u);

    field.grabKeyboardFocus();
    pumpMessagesUntil ([&field] { return field.hasKeyboardFocus (true); });
    ASSERT_TRUE (field.hasKeyboardFocus (true));
    // A brightness above 0.6 shows that something lighter than the dark background is drawn there
    // once the field has the focus.
    EXPECT_GT (outlinePixel().getBrightness(), 0.6f);

    // Detaches lnf from the field before the local components are destroyed.
    field.setLookAndFeel (nullptr);
}

// An open entry waits while its window is away (the user works in the host) and has the focus
// again when the window has; the focus moving to another component of the window closes it
// without a value, as Escape does.
TEST_F (InlineEntryWindow, AnEntryOutlivesItsWindowLosingTheFocusButNotTheFocusMovingAway)
{
    REQUIRE_DISPLAY();

    // The same steps run once with the label editor and once with the capsule.
    for (const bool withValueLabel : { false, true })
    {
        SCOPED_TRACE (withValueLabel ? "capsule" : "label editor");
        TestWindow window (withValueLabel);
        window.slider.setValue (4.0, juce::dontSendNotification);
        juce::uint32 now = 1000;
        window.slider.millisecondClock = [&] { return now; };
        // elsewhere must accept the focus, or grabKeyboardFocus below would not move it.
        window.elsewhere.setWantsKeyboardFocus (true);

        window.doubleClickSlider();
        auto* entry = withValueLabel ? &window.slider.getInputCapsule()->getEditor() : labelEditor (window.slider);
        ASSERT_NE (entry, nullptr);
        entry->insertTextAtCaret ("12");

        // Losing the window's focus through the peer, as happens when the user switches to the
        // host, must not close the entry.
        window.getPeer()->handleFocusLoss();
        pumpMessages (100);
        EXPECT_TRUE (window.slider.isInlineEditActive());

        window.getPeer()->handleFocusGain();
        // On the focus gain the entry gets the focus back, and the text typed before is still
        // there.
        pumpMessagesUntil ([&window, entry] { return window.slider.isInlineEditActive() && entry->hasKeyboardFocus (false); });
        ASSERT_TRUE (window.slider.isInlineEditActive());
        EXPECT_TRUE (entry->hasKeyboardFocus (false));
        EXPECT_EQ (entry->getText(), "12");

        // The user moves the focus on. A focus-in of the window that follows (the window system
        // sends them as it likes) makes the framework hand the focus to what had it when the
        // window last lost it: the field, now closing. It must stay where the user put it.
        window.elsewhere.grabKeyboardFocus();
        window.getPeer()->handleFocusGain();
        pumpMessagesUntil ([&window] { return ! window.slider.isInlineEditActive(); });
        now += 100;   // the capsule's closing fade
        pumpMessagesUntil ([&window] { return window.slider.getInputCapsule() == nullptr; });
        EXPECT_FALSE (window.slider.isInlineEditActive());
        EXPECT_EQ (window.slider.getInputCapsule(), nullptr);
        // Moving the focus closes the entry as Escape does: the 12 is dropped and the value stays
        // 4.0.
        EXPECT_DOUBLE_EQ (window.slider.getValue(), 4.0);
        EXPECT_TRUE (window.elsewhere.hasKeyboardFocus (false));
    }
}
