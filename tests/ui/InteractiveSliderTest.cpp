/*
 * Tests InteractiveSlider without any window: how typed text becomes a clamped value, how values
 * are shown, the Shift fine drag, the highlight's hold and decay, the label crossfade between name
 * and value, and painting. Timing never waits on real time. Clocks replaces the slider's two clock
 * hooks, and each test moves them forward and then calls timerCallback itself, so every state can
 * be checked at an exact millisecond. makeSlider gives each test the same starting slider.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "ui/InteractiveSlider.h"

#include <clocale>

namespace
{
    // Holds both clocks and moves them in step, so code that reads either sees the same time pass.
    struct Clocks
    {
        juce::uint32 ms = 500000;
        juce::int64 wall = 1700000000000;

        void attach (InteractiveSlider& s)
        {
            // The hooks capture this, so Clocks is declared before the slider in each test and is
            // destroyed after it.
            s.millisecondClock = [this] { return ms; };
            s.wallClock = [this] { return wall; };
        }

        void advance (int milliseconds) { ms += (juce::uint32) milliseconds; wall += milliseconds; }
    };

    // The default range of -24..24 matches the table in ValueText.ParseAndFormatTable. The value
    // is set without notification, so no highlight starts.
    std::unique_ptr<InteractiveSlider> makeSlider (double lo = -24.0, double hi = 24.0)
    {
        auto s = std::make_unique<InteractiveSlider>();
        s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s->setRange (lo, hi);
        s->setValue (0.0, juce::dontSendNotification);
        s->setSize (64, 64);
        return s;
    }

    // Steps the slider's timer at 16 ms until `milliseconds` have passed.
    void runTicks (InteractiveSlider& s, Clocks& clocks, int milliseconds, int step = 16)
    {
        // Steps by step and fires timerCallback only while the timer runs, as a real timer would.
        // For example, 2864 ms at 16 ms is 179 ticks.
        for (int t = 0; t < milliseconds; t += step)
        {
            clocks.advance (step);
            if (s.isHighlightTimerRunning())
                s.timerCallback();
        }
    }

    // Sets the whole process locale for one scope and puts back the previous one when the scope
    // ends.
    class ScopedLocale
    {
    public:
        explicit ScopedLocale (const char* name)
            : previous (std::setlocale (LC_ALL, nullptr))
        {
            // active stays false when the system lacks the named locale; setlocale then returns
            // null and leaves the locale as it was.
            active = std::setlocale (LC_ALL, name) != nullptr;
        }

        ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

        bool active = false;

    private:
        // A copy is kept because the string that setlocale returns may be overwritten by the next
        // setlocale call.
        std::string previous;
    };
}

// Typed text must be a plain decimal number, with an optional sign, a point or comma, and spaces
// only at the ends. It is cut to two decimals and clamped to the range. Anything else leaves the
// current value: 1.25 here, for empty text, units, exponents, hex, inf or nan.
TEST (ValueText, ParseAndFormatTable)
{
    struct Case { const char* typed; double expected; };
    // Slider range -24..24, current value 1.25.
    const Case cases[] = {
        { "1.5", 1.5 }, { "1,5", 1.5 }, { "+2", 2.0 }, { "-3.999", -3.99 }, { "3.999", 3.99 },
        { "0.29", 0.29 }, { "2.3", 2.3 }, { "-0.004", 0.0 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "  7.25  ", 7.25 }, { "100", 24.0 }, { "-100", -24.0 }, { "", 1.25 }, { "   ", 1.25 },
        { "1.2.3", 1.25 }, { "1,2,3", 1.25 }, { "1.2,3", 1.25 }, { "1a", 1.25 }, { "abc", 1.25 },
        { "1-2", 1.25 }, { "--1", 1.25 }, { "+", 1.25 }, { ".", 1.25 }, { ",", 1.25 }, { "1e3", 1.25 },
        { "inf", 1.25 }, { "nan", 1.25 }, { "0x10", 1.25 }, { "1 2", 1.25 }, { "2dB", 1.25 },
        { "99999999999999999999999999999999999999999999999999", 24.0 },
    };

    auto slider = makeSlider();
    slider->setValue (1.25, juce::dontSendNotification);

    // EXPECT_DOUBLE_EQ allows a few units in the last place; the exact checks below are stricter.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (slider->getValueFromText (c.typed), c.expected) << "typed \"" << c.typed << "\"";

    // The two-decimal cut keeps the typed text exactly: 0.29 and 2.3 are the nearest doubles.
    EXPECT_EQ (slider->getValueFromText ("0.29"), 0.29);
    EXPECT_EQ (slider->getValueFromText ("2.3"), 2.3);
    EXPECT_EQ (slider->getValueFromText ("-2.3"), -2.3);

    // Formatting rounds to two decimals where parsing truncates: 12.345 shows as 12.35, yet typed
    // -3.999 becomes -3.99. Negative values that show as zero carry no minus sign.
    struct Shown { double value; const char* text; };
    for (const auto& c : { Shown { 0.0, "0.00" }, Shown { -0.004, "0.00" }, Shown { -0.0, "0.00" },
                           Shown { 1.5, "1.50" }, Shown { -3.99, "-3.99" }, Shown { 12.345, "12.35" } })
        EXPECT_EQ (slider->getTextFromValue (c.value), c.text) << c.value;
}

// Under de_DE the C library's decimal point is a comma. The slider must still read both separators
// and still write a point.
TEST (ValueText, ParsingIgnoresACommaDecimalLocale)
{
    ScopedLocale german ("de_DE.UTF-8");
    // A missing locale fails the test instead of skipping it, so this case never passes unnoticed.
    ASSERT_TRUE (german.active) << "the de_DE.UTF-8 locale is missing (tools/install-deps.sh generates it)";
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    auto slider = makeSlider();
    EXPECT_EQ (slider->getValueFromText ("1.5"), 1.5);
    EXPECT_EQ (slider->getValueFromText ("1,5"), 1.5);
    EXPECT_EQ (slider->getValueFromText ("0.29"), 0.29);
    EXPECT_EQ (slider->getValueFromText ("-3,999"), -3.99);
    EXPECT_EQ (slider->getTextFromValue (1.5), "1.50");
    // -0.001 shows as 0.00 here as well, with no sign and no comma.
    EXPECT_EQ (slider->getTextFromValue (-0.001), "0.00");
}

TEST (ValueText, FormatterAndParserReplaceTheDefaults)
{
    auto slider = makeSlider (0.0, 100.0);
    slider->valueFormatter = [] (double v) { return juce::String (juce::roundToInt (v)) + "%"; };
    slider->valueParser = [] (const juce::String& t, double current)
    {
        double v = 0.0;
        return parseValueText (t.trimCharactersAtEnd ("%"), v) ? v : current;
    };

    EXPECT_EQ (slider->getTextFromValue (47.2), "47%");
    // Results from a custom parser skip the two-decimal cut, so 33.337 stays 33.337.
    EXPECT_EQ (slider->getValueFromText ("  33.337% "), 33.337);   // a parser's result is not truncated
    // 120% parses to 120, which the clamp to the slider's range of 0..100 turns into 100.
    EXPECT_EQ (slider->getValueFromText ("120%"), 100.0);          // but it is clamped
    // The parser returns the current value, 0 from makeSlider, when the text does not parse.
    EXPECT_EQ (slider->getValueFromText ("x"), 0.0);

    slider->valueParser = [] (const juce::String&, double) { return std::nan (""); };
    // A NaN from the parser is rejected, and the current value, 0, stays.
    EXPECT_EQ (slider->getValueFromText ("1"), 0.0);                // a NaN from a parser changes nothing
}

TEST (InteractiveSlider, ShiftSelectsTheFineDragExtent)
{
    auto slider = makeSlider (0.0, 1.0);
    slider->setSize (64, 64);
    slider->setValue (0.5, juce::dontSendNotification);

    // Presses at the centre, drags 40 px down and releases, returning how far the value fell. The
    // hand-built event has mouseWasDragged set, so the slider treats it as a real drag.
    const auto drag = [&] (int mods, float dy)
    {
        const double before = slider->getValue();
        slider->mouseDown (widgettest::mouseEvent (*slider, { 32.0f, 32.0f }, widgettest::leftButton (mods)));
        auto moved = widgettest::mouseEvent (*slider, { 32.0f, 32.0f + dy }, widgettest::leftButton (mods));
        slider->mouseDrag (juce::MouseEvent (moved.source, moved.position, moved.mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             slider.get(), slider.get(), moved.eventTime, { 32.0f, 32.0f },
                                             moved.mouseDownTime, 1, true));
        slider->mouseUp (moved);
        return before - slider->getValue();
    };

    // With velocity mode off, the change grows in proportion to the distance dragged, so the two
    // extents can be compared.
    slider->setVelocityBasedMode (false);
    const double coarse = drag (0, 40.0f);
    slider->setValue (0.5, juce::dontSendNotification);
    const double fine = drag (juce::ModifierKeys::shiftModifier, 40.0f);

    EXPECT_GT (coarse, 0.0);
    EXPECT_GT (fine, 0.0);
    // For example, over the range 0..1, 40 px out of 500 px is 0.08 and 40 px out of 4000 px is
    // 0.01, a ratio of 8.
    EXPECT_NEAR (coarse / fine, 8.0, 0.5);   // 4000 versus 500 pixels for the full range
}

TEST (InteractiveSlider, HighlightWithoutLabelHoldsThenDecays)
{
    Clocks clocks;
    auto slider = makeSlider();
    clocks.attach (*slider);
    const auto e = widgettest::mouseEvent (*slider, { 32.0f, 32.0f }, widgettest::leftButton());

    slider->mouseDown (e);
    EXPECT_FLOAT_EQ (slider->getValueHighlightLevel(), 1.0f);
    // While the button is down the level stays at 1 with no timer; the hold only starts on
    // release.
    EXPECT_FALSE (slider->isHighlightTimerRunning());   // full while the button is down

    slider->mouseUp (e);
    EXPECT_FLOAT_EQ (slider->getValueHighlightLevel(), 1.0f);
    EXPECT_EQ (slider->getHighlightTimerInterval(), 2500);

    clocks.advance (2500);
    slider->timerCallback();                          // the hold is over: the decay starts
    // After the 2500 ms hold the timer switches to 33 ms ticks for the decay. The level is still 1
    // at the start of the decay.
    EXPECT_EQ (slider->getHighlightTimerInterval(), 33);
    EXPECT_FLOAT_EQ (slider->getValueHighlightLevel(), 1.0f);

    clocks.advance (250);
    slider->timerCallback();
    // The level is 0.5 after 250 ms and 0 after 500 ms, so it falls linearly over 500 ms.
    EXPECT_NEAR (slider->getValueHighlightLevel(), 0.5f, 1.0e-6f);

    clocks.advance (250);
    slider->timerCallback();
    EXPECT_FLOAT_EQ (slider->getValueHighlightLevel(), 0.0f);
    EXPECT_FALSE (slider->isHighlightTimerRunning());
}

TEST (InteractiveSlider, ValueLabelCrossfadeTimeline)
{
    Clocks clocks;
    juce::Component parent;
    auto slider = makeSlider();
    juce::Label label ({}, "in");
    parent.addAndMakeVisible (*slider);
    parent.addAndMakeVisible (label);
    clocks.attach (*slider);
    slider->valueFormatter = [] (double v) { return juce::String (v, 1) + "dB"; };
    slider->setValue (-6.5, juce::dontSendNotification);
    // The label is attached after the value is set, so the label first shows its name, "in".
    slider->setValueLabel (&label);

    using S = InteractiveSlider::ValueLabelState;
    const auto e = widgettest::mouseEvent (*slider, { 32.0f, 32.0f }, widgettest::leftButton());

    // Press: the name fades out over 100 ms, then the value fades in over 50 ms.
    slider->mouseDown (e);
    EXPECT_EQ (slider->getLabelState(), S::fadingOutName);
    clocks.advance (50);
    slider->timerCallback();
    // Halfway through the 100 ms fade-out the label's alpha is about 0.5, and it still shows the
    // name.
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (label.getText(), "in");
    clocks.advance (50);
    slider->timerCallback();
    // At 100 ms the text switches to the formatted value, at alpha 0, and the 50 ms fade-in
    // begins.
    EXPECT_EQ (slider->getLabelState(), S::fadingInValue);
    EXPECT_EQ (label.getText(), "-6.5dB");
    EXPECT_FLOAT_EQ (label.getAlpha(), 0.0f);
    clocks.advance (25);
    slider->timerCallback();
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.01f);
    // 25 of the 50 ms gives an alpha of 0.5, and the value highlight follows the same fade.
    EXPECT_NEAR (slider->getValueHighlightLevel(), 0.5f, 1.0e-6f);

    // Held longer than the fades: the value stays shown and the timer rests.
    clocks.advance (25);
    slider->timerCallback();
    EXPECT_EQ (slider->getLabelState(), S::heldWhilePressed);
    EXPECT_FALSE (slider->isHighlightTimerRunning());
    // While the button stays down no timer runs, so these 10 s change nothing; the hold only
    // starts on release.
    clocks.advance (10000);

    // The label follows the value while it is shown.
    slider->setValue (-3.0, juce::sendNotificationSync);
    // A synchronous change while the value is shown rewrites the label at once.
    EXPECT_EQ (label.getText(), "-3.0dB");

    // Release: 2500 ms more, then the value fades out (100 ms) and the name back in (50 ms).
    slider->mouseUp (e);
    EXPECT_EQ (slider->getLabelState(), S::holdingValue);
    clocks.advance (2499);
    slider->timerCallback();
    EXPECT_EQ (slider->getLabelState(), S::holdingValue);
    clocks.advance (1);
    slider->timerCallback();
    // The hold ends exactly at 2500 ms: at 2499 ms it is still holding, and one more millisecond
    // starts the fade-out.
    EXPECT_EQ (slider->getLabelState(), S::fadingOutValue);
    clocks.advance (100);
    slider->timerCallback();
    EXPECT_EQ (slider->getLabelState(), S::fadingInName);
    EXPECT_EQ (label.getText(), "in");
    // Once the name is back the value highlight is already 0, though the name is still fading in.
    EXPECT_FLOAT_EQ (slider->getValueHighlightLevel(), 0.0f);
    clocks.advance (50);
    slider->timerCallback();
    EXPECT_EQ (slider->getLabelState(), S::idle);
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
    EXPECT_FALSE (slider->isHighlightTimerRunning());

    // A quick click runs the whole sequence by itself.
    slider->mouseDown (e);
    slider->mouseUp (e);
    // 100 + 50 + 2500 + 100 + 50 ms is the whole sequence; the extra 64 ms leaves room for ticks
    // that fall between state changes.
    runTicks (*slider, clocks, 100 + 50 + 2500 + 100 + 50 + 64);
    EXPECT_EQ (slider->getLabelState(), S::idle);
    EXPECT_EQ (label.getText(), "in");
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);

    // Detaches the slider and the label from parent before the locals are destroyed.
    parent.removeAllChildren();
}

TEST (InteractiveSlider, FirstAttachedLabelNameIsKept)
{
    auto slider = makeSlider();
    juce::Label first ({}, "out"), second ({}, "other");
    slider->setValueLabel (&first);
    slider->setValueLabel (&second);
    slider->restoreValueLabel();
    // The name of the first label attached, "out", is what restoreValueLabel writes, even into a
    // label attached later.
    EXPECT_EQ (second.getText(), "out");

    // A label deleted before the slider is simply forgotten.
    {
        juce::Label shortLived ({}, "gone");
        slider->setValueLabel (&shortLived);
    }
    // Destroying the label clears the slider's pointer to it, and restoreValueLabel then has no
    // label to write to.
    EXPECT_EQ (slider->getValueLabel(), nullptr);
    slider->restoreValueLabel();
}

TEST (InteractiveSlider, PaintsTheValueOnlyWhileHighlighted)
{
    auto slider = makeSlider();
    slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    // The rotary parts are transparent and the text is white, so every opaque pixel in a snapshot
    // comes from the drawn value.
    slider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentBlack);
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);
    slider->setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    slider->setSize (120, 60);

    const auto whitePixels = [&]
    {
        const auto image = slider->createComponentSnapshot (slider->getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    ++count;
        return count;
    };

    EXPECT_EQ (whitePixels(), 0);
    slider->showFullHighlight();
    // A full highlight draws the value text, more than 20 opaque pixels of it.
    EXPECT_GT (whitePixels(), 20);
    slider->valueHighlightEnabled = false;
    // With valueHighlightEnabled false the value is not painted, even though showFullHighlight was
    // called.
    EXPECT_EQ (whitePixels(), 0);
}
