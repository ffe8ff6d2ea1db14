/*
 * Tests BarButton: right-click handling, hover-level animation, the rounded shape path,
 * role-driven colours, the disabled look, the text crossfade and keyboard refusal, plus the
 * fitTextWithEllipsis helper. A fake Clock replaces millisecondClock, and runAnimation calls
 * timerCallback by hand after each 16 ms step, so animation progress depends only on the simulated
 * time. Tests read level, colours and crossfade state through the button's getters after each
 * step.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "ui/BarButton.h"
#include "ui/EmbeddedFonts.h"

namespace
{
    // The lambda returned by function captures this, so the Clock must outlive any bar that holds
    // it.
    struct Clock
    {
        juce::uint32 now = 100000;
        std::function<juce::uint32()> function() { return [this] { return now; }; }
    };

    std::unique_ptr<BarButton> makeBar (Clock& clock, const juce::String& text = "BAR")
    {
        auto bar = std::make_unique<BarButton> ("bar", makeMontserratMediumFont (15.0f));
        bar->setSize (128, 32);
        bar->setText (text);
        bar->millisecondClock = clock.function();
        return bar;
    }

    void runAnimation (BarButton& bar, Clock& clock, int milliseconds)
    {
        // Steps are whole 16 ms ticks while t is below the limit, so 130 ms runs 9 ticks (144 ms)
        // and 300 ms runs 19 ticks (304 ms).
        for (int t = 0; t < milliseconds; t += 16)
        {
            clock.now += 16;
            bar.timerCallback();
        }
    }
}

// Even with triggering on mouse-down enabled, a right press and release must reach only
// onRightClick; the level target ends at 1.
TEST (BarButton, RightClickCallsBackAndNeverClicks)
{
    Clock clock;
    auto bar = makeBar (clock);
    int clicks = 0, rightClicks = 0;
    bar->onClick = [&] { ++clicks; };
    bar->onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
    bar->setTriggeredOnMouseDown (true);   // even a bar that fires on press must not fire

    const auto right = widgettest::mouseEvent (*bar, { 10.0f, 10.0f },
                                               juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    bar->mouseDown (right);
    bar->mouseUp (right);
    // Lets queued messages run so a click posted asynchronously would still be counted.
    widgettest::pumpMessages (20);

    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FLOAT_EQ (bar->getLevelTarget(), 1.0f);
}

TEST (BarButton, HoverLevelAnimatesAndMenuHoverLockKeepsItLit)
{
    Clock clock;
    auto bar = makeBar (clock);
    const auto e = widgettest::mouseEvent (*bar, { 10.0f, 10.0f }, juce::ModifierKeys());

    bar->mouseEnter (e);
    // After 144 ms the level lies strictly between 0.3 and 0.7, and after a further 208 ms it is
    // fully 1.
    runAnimation (*bar, clock, 130);
    EXPECT_GT (bar->getLevel(), 0.3f);
    EXPECT_LT (bar->getLevel(), 0.7f);   // smoothstep half-way
    runAnimation (*bar, clock, 200);
    EXPECT_FLOAT_EQ (bar->getLevel(), 1.0f);

    // With menuHoverLock set, leaving the bar does not lower the level; clearing the lock and
    // exiting again lets it fall to 0.
    bar->getProperties().set ("menuHoverLock", true);
    bar->mouseExit (e);
    runAnimation (*bar, clock, 300);
    EXPECT_FLOAT_EQ (bar->getLevel(), 1.0f);

    bar->getProperties().set ("menuHoverLock", false);
    bar->mouseExit (e);
    runAnimation (*bar, clock, 300);
    EXPECT_FLOAT_EQ (bar->getLevel(), 0.0f);
}

TEST (BarButton, CornerRadii)
{
    Clock clock;
    auto bar = makeBar (clock);
    // Probe points sit 0.6 px inside each corner, close enough that any radius of 2 or more
    // excludes them, while the centre is always inside.
    const juce::Rectangle<float> b (0.0f, 0.0f, 128.0f, 32.0f);

    struct Case { float tl, tr, bl, br; bool tlIn, trIn, blIn, brIn; };
    const Case cases[] = {
        { 6, 0, 6, 0, false, true, false, true },    // left corners only
        { 2, 6, 6, 6, false, false, false, false },  // every corner at the largest radius
        { 0, 0, 0, 0, true, true, true, true },      // plain rectangle
        { 0, 12, 0, 12, true, false, true, false },
    };

    for (const auto& c : cases)
    {
        bar->setCornerRadii (c.tl, c.tr, c.bl, c.br);
        const auto& path = bar->getShapePath (b);
        EXPECT_EQ (path.contains (0.6f, 0.6f), c.tlIn) << c.tl << c.tr << c.bl << c.br;
        EXPECT_EQ (path.contains (127.4f, 0.6f), c.trIn) << c.tl << c.tr << c.bl << c.br;
        EXPECT_EQ (path.contains (0.6f, 31.4f), c.blIn) << c.tl << c.tr << c.bl << c.br;
        EXPECT_EQ (path.contains (127.4f, 31.4f), c.brIn) << c.tl << c.tr << c.bl << c.br;
        EXPECT_TRUE (path.contains (64.0f, 16.0f));
    }

    // Radius 2 is not honoured on its own: the top-left is as round as the others.
    bar->setCornerRadii (2, 6, 6, 6);
    EXPECT_FALSE (bar->getShapePath (b).contains (1.2f, 1.2f));

    // The path is cached until the bounds or the radii change.
    const auto* first = &bar->getShapePath (b);
    EXPECT_EQ (first, &bar->getShapePath (b));
}

TEST (FitTextWithEllipsis, CutsToTheWidthKeepingOuterSpaces)
{
    const auto font = makeMontserratMediumFont (17.0f);
    const juce::String name ("Get That Loop Singing Through The Whole Mix");
    const int width = 150;

    // The fitted result must end in "...", fit within 150 px and keep a prefix of the name.
    const auto fitted = fitTextWithEllipsis (name, font, width);
    EXPECT_TRUE (fitted.endsWith ("..."));
    EXPECT_LE (measureLineWidth (fitted, font), (float) width);
    EXPECT_TRUE (name.startsWith (fitted.dropLastCharacters (3)));

    // One more character of the name would not fit.
    int next = fitted.dropLastCharacters (3).length() + 1;
    // The candidate is extended past spaces so that it gains a visible character before its width
    // is compared.
    while (name[next - 1] == ' ')
        ++next;
    EXPECT_GT (measureLineWidth (name.substring (0, next) + "...", font), (float) width);

    // Leading and trailing spaces stay outside the cut, so the ellipsis lands before the final
    // space.
    const auto spaced = fitTextWithEllipsis (" " + name + " ", font, width);
    EXPECT_TRUE (spaced.startsWith (" "));
    EXPECT_TRUE (spaced.endsWith ("... "));

    // A width too small for any text leaves just the ellipsis, keeping a leading space; width 0
    // returns the text unchanged and empty stays empty.
    EXPECT_EQ (fitTextWithEllipsis (name, font, 5), "...");
    EXPECT_EQ (fitTextWithEllipsis (" " + name, font, 5), " ...");
    EXPECT_EQ (fitTextWithEllipsis ("Short", font, 150), "Short");
    EXPECT_EQ (fitTextWithEllipsis (name, font, 0), name);
    EXPECT_EQ (fitTextWithEllipsis ({}, font, 10), juce::String());
}

// Each case sets role, optional modeIndex, selection and button state, then compares the computed
// fill and text colours; clip, mode and tube pick colours by modeIndex, tube 7 and a missing index
// fall back to the default fill.
TEST (BarButton, RoleColours)
{
    Clock clock;
    auto bar = makeBar (clock);
    bar->accentStyle = true;

    // Hovering and choosing: the link roles light up for either, the other roles only for hover.
    struct Case { const char* role; int modeIndex; bool selected, over; juce::uint32 fill, text; };
    const Case cases[] = {
        { "clip", 1, false, false, 0xff8e232f, 0xffffffff },
        { "mode", 2, false, false, 0xffffffff, 0xff8e232f },
        { "oversampling", 0, false, false, 0xff2d2d2d, 0xffffffff },
        { "clip", -1, false, false, 0xff2d2d2d, 0xffffffff },         // modeIndex absent
        { "tube", 0, false, false, 0xff8e232f, 0xffffffff },
        { "tube", 1, false, false, 0xffffffff, 0xff8e232f },
        { "tube", 2, false, false, 0xfff15a29, 0xffffffff },
        { "tube", 3, false, false, 0xffffffff, 0xfff15a29 },
        { "tube", 7, false, false, 0xff2d2d2d, 0xffffffff },
        { "manual", -1, false, false, 0xff2d2d2d, 0xffffffff },
        { "manual", -1, false, true, 0xffd368ac, 0xffffffff },
        { "website", -1, true, false, 0xffd368ac, 0xffffffff },
        { "shortcut", -1, true, false, 0xffd368ac, 0xffffffff },
        { "", -1, false, false, 0xff2d2d2d, 0xffffffff },
        { "", -1, true, false, 0xff2d2d2d, 0xffffffff },              // chosen is not lit
        { "", -1, false, true, 0xff8e232f, 0xffffffff },
        { "dialog", -1, true, true, 0xff8e232f, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        bar->getProperties().set ("role", c.role);
        // The property is removed for -1 so the absent case cannot reuse a value left by an
        // earlier row.
        if (c.modeIndex >= 0) bar->getProperties().set ("modeIndex", c.modeIndex);
        else bar->getProperties().remove ("modeIndex");
        bar->setSelected (c.selected);
        bar->setState (c.over ? juce::Button::buttonOver : juce::Button::buttonNormal);

        const auto look = bar->currentLook();
        EXPECT_EQ (look.fill.getARGB(), c.fill) << c.role << " " << c.modeIndex << " selected " << c.selected << " over " << c.over;
        EXPECT_EQ (look.text.getARGB(), c.text) << c.role << " " << c.modeIndex << " selected " << c.selected << " over " << c.over;
    }
    // Returns to normal so the following hover comes only from the animated level, not from the
    // button state.
    bar->setState (juce::Button::buttonNormal);

    // Hover moves the fill towards the role's hover colour; forceLightText makes text white.
    bar->getProperties().set ("role", "tube");
    bar->getProperties().set ("modeIndex", 3);
    bar->setSelected (false);
    // The level is driven to 1 over 304 ms, moving tube mode 3's fill to its hover colour
    // 0xffffa07a.
    bar->animateLevelTo (1.0f);
    runAnimation (*bar, clock, 300);
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0xffffa07au);
    bar->forceLightText = true;
    EXPECT_EQ (bar->currentLook().text.getARGB(), 0xffffffffu);

    // The dialog look hovers towards the accent pink whatever the role.
    bar->accentHover = true;
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0xffd368acu);
}

TEST (BarButton, PlainLookAndDisabledDisplay)
{
    Clock clock;
    auto bar = makeBar (clock);

    // Without accentStyle, the plain look has fill 0xff383838 and text 0xff1c1c1c; selection only
    // changes the text.
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0xff383838u);
    EXPECT_EQ (bar->currentLook().text.getARGB(), 0xff1c1c1cu);
    bar->setSelected (true);
    EXPECT_EQ (bar->currentLook().text.getARGB(), 0xfff2f0e9u);

    bar->animateLevelTo (1.0f);
    runAnimation (*bar, clock, 300);
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0xff4c4c4cu);

    // The level is still 1 here, yet the disabled bar shows the unlit fill.
    bar->setEnabled (false);
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0xff383838u);   // no hover when disabled
    EXPECT_EQ (bar->currentLook().text.getARGB(), 0xff1c1c1cu);

    bar->accentStyle = true;
    // A disabled accent bar uses a translucent fill with alpha 0x8c and grey text.
    EXPECT_EQ (bar->currentLook().fill.getARGB(), 0x8c2d2d2du);
    EXPECT_EQ (bar->currentLook().text.getARGB(), 0xff8e8e8eu);
}

TEST (BarButton, DisabledAccentBarCrossfadesItsText)
{
    Clock clock;
    auto bar = makeBar (clock, "OLD");
    bar->accentStyle = true;
    bar->setEnabled (false);

    // The new text takes effect at once while the old one is kept for the fade, even though the
    // bar is disabled.
    bar->setTextAnimated ("NEW");
    EXPECT_EQ (bar->getButtonText(), "NEW");
    EXPECT_TRUE (bar->isCrossfading());
    EXPECT_EQ (bar->getCrossFromText(), "OLD");

    // 125 ms gives progress 0.5, so the whole fade lasts 250 ms; at its end the from-text equals
    // the new text.
    clock.now += 125;
    bar->timerCallback();
    EXPECT_NEAR (bar->getCrossProgress(), 0.5f, 1.0e-4f);
    EXPECT_TRUE (bar->isCrossfading());

    clock.now += 125;
    bar->timerCallback();
    EXPECT_FALSE (bar->isCrossfading());
    EXPECT_FLOAT_EQ (bar->getCrossProgress(), 1.0f);
    EXPECT_EQ (bar->getCrossFromText(), "NEW");

    // Setting the same text again while nothing runs does nothing.
    bar->setTextAnimated ("NEW");
    EXPECT_FALSE (bar->isCrossfading());

    // setTextImmediate ends any crossfade.
    bar->setTextImmediate ("NOW");
    EXPECT_FALSE (bar->isCrossfading());
    EXPECT_EQ (bar->getButtonText(), "NOW");
}

TEST (BarButton, IgnoresTheKeyboard)
{
    Clock clock;
    auto bar = makeBar (clock);
    int clicks = 0;
    bar->onClick = [&] { ++clicks; };
    // Return and space are not consumed and trigger no click.
    EXPECT_FALSE (bar->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (bar->keyPressed (juce::KeyPress (' ')));
    EXPECT_EQ (clicks, 0);
}
