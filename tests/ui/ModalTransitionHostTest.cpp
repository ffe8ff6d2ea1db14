/*
 * Tests the rules behind the modal fade and scroll bar, and a ModalTransitionHost stack driven by
 * a stepped clock. The transition functions give the eased progress, the scrim level while opening
 * and closing, and the scrim alpha byte. The hosts use these to fade their content and a shared
 * scrim over 250 ms. Only the top host of a stack owns and draws the scrim; it takes over the
 * current level on open and hands it back on close. ModalMessageLabel tests check when text is
 * centred and when it scrolls, how far each wheel event moves it, and that it is read-only.
 */
#include "tests/ui/DialogTestSupport.h"

#include "ui/EmbeddedFonts.h"

using namespace kovRIX::ui;
using dialogtest::SteppedFadeClock;

namespace
{
    // Component opacity is kept in 8 bits.
    constexpr float alphaStep = 1.0f / 255.0f;

    // Owns the clock, a 300 x 200 parent and the hosts; the clock is declared first, so it is
    // destroyed after every host.
    struct Stack
    {
        SteppedFadeClock clock;
        juce::Component parent;

        Stack() { parent.setSize (300, 200); }

        // Each host is detached from parent before the hosts vector and parent are destroyed.
        ~Stack()
        {
            for (auto& h : hosts)
                parent.removeChildComponent (h.get());
        }

        // Content is 100 x 100 at (100, 50), so the point (5, 5) on a full-parent host shows only
        // the scrim. One timer tick runs right after beginOpen, so each test starts from a host
        // that has already run once at time zero.
        ModalTransitionHost& open()
        {
            auto content = std::make_unique<juce::Component>();
            content->setBounds (100, 50, 100, 100);
            hosts.push_back (std::make_unique<ModalTransitionHost> (std::move (content)));
            auto& host = *hosts.back();
            parent.addAndMakeVisible (host);
            host.setBounds (parent.getLocalBounds());
            host.beginOpen();
            host.timerCallback();
            return host;
        }

        void advance (double ms) { dialogtest::advance (clock, parent, ms); }

        int scrimsDrawn() const
        {
            int n = 0;
            for (auto& h : hosts)
                n += (h->ownsTheScrim() && dialogtest::alphaAt (*h, 5, 5) > 0) ? 1 : 0;
            return n;
        }

        std::vector<std::unique_ptr<ModalTransitionHost>> hosts;
    };
}

TEST (ModalTransitionRules, EasingAndScrimAlpha)
{
    struct Case { double ms; float eased; };
    // The fade lasts 250 ms and is clamped outside 0..250. The values match 3t² - 2t³: at t = 0.25
    // that is 0.1875 - 0.03125 = 0.15625.
    for (auto c : { Case { -10.0, 0.0f }, Case { 0.0, 0.0f }, Case { 62.5, 0.15625f }, Case { 125.0, 0.5f },
                    Case { 250.0, 1.0f }, Case { 400.0, 1.0f } })
        EXPECT_FLOAT_EQ (transition::easedProgress (c.ms), c.eased) << c.ms;

    // Opening moves from the starting level towards 1: 0.4 + 0.6 * 0.5 = 0.7. Closing scales the
    // level down: 0.8 * (1 - 0.5) = 0.4.
    EXPECT_FLOAT_EQ (transition::openingScrimLevel (0.4f, 0.5f), 0.7f);
    EXPECT_FLOAT_EQ (transition::closingScrimLevel (0.8f, 0.5f), 0.4f);

    struct Alpha { float level; int byte; };
    // Full level gives alpha byte 140 and half gives 70. Negative levels give 0, and 3.0 would be
    // 420, so it is capped at 255.
    for (auto a : { Alpha { -1.0f, 0 }, Alpha { 0.0f, 0 }, Alpha { 0.5f, 70 }, Alpha { 1.0f, 140 }, Alpha { 3.0f, 255 } })
        EXPECT_EQ (transition::scrimAlpha (a.level), a.byte) << a.level;
}

TEST (ModalTransitionHost, OpeningFadeOnTheSteppedClock)
{
    Stack stack;
    auto& host = stack.open();
    auto* content = host.getContentComponent();

    struct Step { double advanceMs; float level; int scrimByte; };
    for (auto s : { Step { 0.0, 0.0f, 0 }, Step { 125.0, 0.5f, 70 }, Step { 125.0, 1.0f, 140 } })
    {
        stack.advance (s.advanceMs);
        EXPECT_NEAR (content->getAlpha(), s.level, alphaStep);
        EXPECT_FLOAT_EQ (host.getScrimLevel(), s.level);
        EXPECT_EQ (dialogtest::alphaAt (host, 5, 5), s.scrimByte);
    }

    EXPECT_FALSE (host.isFading());
    EXPECT_FALSE (host.isOpeningFadeRunning());
    EXPECT_TRUE (host.getWantsKeyboardFocus());
    EXPECT_FALSE (host.getMouseClickGrabsKeyboardFocus());
    // After the fade the host takes keyboard focus without grabbing it on click, and it stays
    // non-opaque so the parent shows through the scrim.
    EXPECT_FALSE (host.isOpaque());
}

TEST (ModalTransitionHost, StackedHostsShareOneScrim)
{
    Stack stack;
    auto& first = stack.open();
    stack.advance (125.0);   // first at 0.5

    auto& second = stack.open();
    EXPECT_FALSE (first.ownsTheScrim());
    EXPECT_TRUE (second.ownsTheScrim());
    // The second host starts from the first host's 0.5 instead of 0 or a second layer, and the
    // first host stops drawing the scrim.
    EXPECT_FLOAT_EQ (second.getScrimLevel(), 0.5f);   // no dip, no doubling
    EXPECT_EQ (dialogtest::alphaAt (first, 5, 5), 0);
    EXPECT_EQ (stack.scrimsDrawn(), 1);

    stack.advance (125.0);
    // Half-way through its own fade: openingScrimLevel (0.5, 0.5) = 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ (second.getScrimLevel(), 0.75f);   // from 0.5 towards 1, half-way
    stack.advance (200.0);
    EXPECT_FLOAT_EQ (second.getScrimLevel(), 1.0f);

    // Closing the second hands its level straight back; only its content fades.
    int secondClosed = 0;
    second.beginClose ([&] { ++secondClosed; });
    EXPECT_TRUE (first.ownsTheScrim());
    EXPECT_FALSE (second.ownsTheScrim());
    EXPECT_FLOAT_EQ (first.getScrimLevel(), 1.0f);
    EXPECT_EQ (dialogtest::alphaAt (first, 5, 5), 140);
    // The closing host disables its content at once, so it takes no input while it fades out.
    EXPECT_FALSE (second.getContentComponent()->isEnabled());

    stack.advance (125.0);
    EXPECT_NEAR (second.getContentComponent()->getAlpha(), 0.5f, alphaStep);
    EXPECT_FLOAT_EQ (first.getScrimLevel(), 1.0f);
    EXPECT_EQ (stack.scrimsDrawn(), 1);
    stack.advance (125.0);
    EXPECT_EQ (secondClosed, 1);

    // The last one fades its scrim out with its content.
    int firstClosed = 0;
    first.beginClose ([&] { ++firstClosed; });
    // A second beginClose while a close is running is dropped, so the += 100 must never show up in
    // firstClosed.
    first.beginClose ([&] { firstClosed += 100; });   // dropped, never run
    EXPECT_TRUE (first.ownsTheScrim());
    stack.advance (125.0);
    EXPECT_FLOAT_EQ (first.getScrimLevel(), 0.5f);
    EXPECT_NEAR (first.getContentComponent()->getAlpha(), 0.5f, alphaStep);
    stack.advance (125.0);
    EXPECT_FLOAT_EQ (first.getScrimLevel(), 0.0f);
    EXPECT_EQ (firstClosed, 1);
    stack.advance (500.0);
    EXPECT_EQ (firstClosed, 1);
}

TEST (ModalTransitionHost, ClosingDuringTheOpeningFadeStartsFromWhereItIs)
{
    Stack stack;
    auto& host = stack.open();
    stack.advance (125.0);
    int closed = 0;
    host.beginClose ([&] { ++closed; });
    stack.advance (125.0);
    EXPECT_NEAR (host.getContentComponent()->getAlpha(), 0.25f, alphaStep);
    // The close starts from the 0.5 already reached: 0.5 * (1 - eased 0.5) = 0.25 for both the
    // content alpha and the scrim.
    EXPECT_FLOAT_EQ (host.getScrimLevel(), 0.25f);
    stack.advance (125.0);
    EXPECT_EQ (closed, 1);
}

TEST (ModalTransitionHost, OnClosedMayDeleteTheHost)
{
    SteppedFadeClock clock;
    juce::Component parent;
    parent.setSize (100, 100);
    auto* host = new ModalTransitionHost (nullptr);
    parent.addAndMakeVisible (host);
    host->beginOpen();
    // The callback deletes the host from inside its own timerCallback; the test passes only if the
    // host does not touch itself after the callback runs.
    host->beginClose ([host] { delete host; });
    // 300 ms is past the 250 ms fade, so a single tick finishes the close and runs the callback.
    clock.now += 300.0;
    host->timerCallback();
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

//==============================================================================
namespace
{
    struct LabelFixture
    {
        LabelFixture() { label.setFont (makeMontserratMediumFont (16.0f)); }

        void show (const juce::String& text, int height)
        {
            label.setText (text, juce::dontSendNotification);
            label.setSize (300, height);
            label.refreshLayout();
        }

        void wheel (float deltaY, bool smooth)
        {
            // The fields are deltaX, deltaY, isReversed, isSmooth and isInertial, so only the
            // vertical delta and the smooth flag vary.
            juce::MouseWheelDetails details { 0.0f, deltaY, false, smooth, false };
            label.mouseWheelMove (widgettest::mouseEvent (label, { 10.0f, 10.0f }, juce::ModifierKeys()), details);
        }

        double start() const { return label.getScrollBar().getCurrentRangeStart(); }

        kovRIX::ui::ModalMessageLabel label;
    };

    juce::String lines (int n)
    {
        juce::StringArray all;
        for (int i = 0; i < n; ++i)
            all.add ("Line " + juce::String (i + 1) + " of a long message");
        return all.joinIntoString ("\n");
    }
}

TEST (ModalMessageLabel, RulesOfTheScrollBar)
{
    // The text column is 14 pixels narrower than the label, with at least 1 pixel.
    EXPECT_EQ (messagelabel::textColumnWidth (300), 286);
    EXPECT_EQ (messagelabel::textColumnWidth (5), 1);
    // The results fit rounding up and adding 4. 20.2 gives 25; 96 gives exactly 100, so it fits,
    // while 96.5 gives 101, which does not. Empty text gives the preferred height of 4.
    EXPECT_EQ (messagelabel::scrollableHeight (20.2f), 25);
    EXPECT_FALSE (messagelabel::needsScrollBar (96.0f, 100));
    EXPECT_TRUE (messagelabel::needsScrollBar (96.5f, 100));
    // A normal wheel unit moves 140 pixels and a smooth one 512; a positive delta scrolls up, so
    // 300 - 140 = 160.
    EXPECT_DOUBLE_EQ (messagelabel::scrolledStart (300.0, 1.0f, false), 160.0);
    EXPECT_DOUBLE_EQ (messagelabel::scrolledStart (0.0, -1.0f, true), 512.0);
}

TEST (ModalMessageLabel, FitsCentredOrScrolls)
{
    LabelFixture f;
    EXPECT_EQ (f.label.getPreferredHeightForWidth (300), 4);   // empty text

    // Fits: centred, no bar, the wheel does nothing.
    f.show ("Short", 100);
    EXPECT_FALSE (f.label.getScrollBar().isVisible());
    f.wheel (-1.0f, false);
    EXPECT_EQ (f.start(), 0.0);
    const auto drawn = widgettest::opaqueBounds (f.label.createComponentSnapshot (f.label.getLocalBounds(), true, 1.0f), 60);
    EXPECT_NEAR (drawn.getCentreY(), 50, 3);
    // Text is centred in the 286-pixel column, which is at 143, not at the label's 150.
    EXPECT_NEAR (drawn.getCentreX(), 143, 3);   // centre of the 286 px text column

    // One pixel too tall: a bar, and the range ends one pixel down.
    const auto needed = f.label.getPreferredHeightForWidth (300);
    f.show ("Short", needed - 1);
    EXPECT_TRUE (f.label.getScrollBar().isVisible());
    f.wheel (-1.0f, false);
    EXPECT_DOUBLE_EQ (f.start(), 1.0);
    f.wheel (1.0f, false);
    EXPECT_DOUBLE_EQ (f.start(), 0.0);

    // Far too tall: 140 px per wheel unit, 512 for a smooth wheel, limited to the range.
    f.show (lines (70), 100);
    const auto overflow = f.label.getPreferredHeightForWidth (300) - 100;
    // The overflow must exceed these steps so that 140 and 140 + 512 = 652 are not clamped; the
    // -10 smooth step is then clamped to the overflow.
    ASSERT_GE (overflow, 280 + 512);
    f.wheel (-1.0f, false);
    EXPECT_DOUBLE_EQ (f.start(), 140.0);
    f.wheel (-1.0f, true);
    EXPECT_DOUBLE_EQ (f.start(), 652.0);
    f.wheel (-10.0f, true);
    EXPECT_DOUBLE_EQ (f.start(), (double) overflow);

    // New text goes back to the top.
    f.label.setText (lines (71), juce::dontSendNotification);
    // New text resets the scroll start to 0.
    EXPECT_DOUBLE_EQ (f.start(), 0.0);
}

TEST (ModalMessageLabel, ReadOnlyWithItsOwnBar)
{
    kovRIX::ui::ModalMessageLabel label;
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.getWantsKeyboardFocus());
    EXPECT_TRUE (label.getScrollBar().autoHides());
    EXPECT_EQ (label.getScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colour (0x80FFFFFF));
    // The track colour is fully transparent, so only the thumb of the scroll bar is ever drawn.
    EXPECT_EQ (label.getScrollBar().findColour (juce::ScrollBar::trackColourId).getAlpha(), 0);
}
