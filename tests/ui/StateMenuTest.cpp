/*
 * Tests the state menu's row heights, labels, layout, rounded corners and callback order, the
 * process-wide state clipboard, and a rendered snapshot. KovStateMenu takes a first-row label, a
 * flag that enables the paste row, four row actions and an onDone callback. The tests expect each
 * click to run its action and then onDone, unless the action deleted the menu. Messages are pumped
 * after clicks before any result is read.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "state/BaselineSnapshot.h"
#include "ui/LookAndFeels.h"
#include "ui/StateMenu.h"

using namespace KovDialog;

TEST (StateMenuRows, HeightsTable)
{
    // Rows are 32 high from the top; the last row that fits gets what is left and later rows get
    // 0, so 100 gives 32, 32, 32 and 4, and 40 gives 32 and 8. Heights above 128 still give 32
    // each, and zero or negative heights give all zeros.
    struct Case { int menuHeight; std::array<int, 4> rows; };
    const Case cases[] = {
        { 128, { 32, 32, 32, 32 } },
        { 100, { 32, 32, 32, 4 } },
        { 150, { 32, 32, 32, 32 } },
        { 40, { 32, 8, 0, 0 } },
        { 0, { 0, 0, 0, 0 } },
        { -5, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (statemenu::rowHeights (c.menuHeight), c.rows) << c.menuHeight;
}

TEST (KovStateMenu, RowsLookAndPlace)
{
    // The false flag leaves the paste row disabled; null callbacks are accepted.
    KovStateMenu menu ("Copy B to A", false, nullptr, nullptr, nullptr, nullptr, nullptr);
    menu.setSize (160, 100);

    EXPECT_EQ (menu.firstButton.getButtonText(), "Copy B to A");
    EXPECT_EQ (menu.copyButton.getButtonText(), "Copy state");
    EXPECT_EQ (menu.pasteButton.getButtonText(), "Paste state");
    EXPECT_EQ (menu.resetButton.getButtonText(), "Reset to default");
    EXPECT_FALSE (menu.pasteButton.isEnabled());
    EXPECT_TRUE (menu.firstButton.isEnabled());
    EXPECT_FALSE (menu.isOpaque());

    // At 160 x 100 the bounds follow rowHeights (100), so the reset row gets only the 4 pixels
    // left over.
    EXPECT_EQ (menu.firstButton.getBounds(), juce::Rectangle<int> (0, 0, 160, 32));
    EXPECT_EQ (menu.pasteButton.getBounds(), juce::Rectangle<int> (0, 64, 160, 32));
    EXPECT_EQ (menu.resetButton.getBounds(), juce::Rectangle<int> (0, 96, 160, 4));

    for (auto* row : { &menu.firstButton, &menu.copyButton, &menu.pasteButton, &menu.resetButton })
    {
        EXPECT_TRUE (row->forceLightText);
        EXPECT_EQ (row->textInset, 16);
        EXPECT_EQ (row->textJustification, juce::Justification (juce::Justification::centredLeft));
        EXPECT_FLOAT_EQ (row->getFont().getHeight(), 18.0f);
    }

    // Rounded only at the outer corners of the stack.
    menu.setSize (160, 128);
    // Each row is snapshotted on its own, so a transparent pixel means that row's own shape is cut
    // away there.
    const auto cornerAlpha = [&] (BarButton& row, int x, int y)
    {
        return row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f).getPixelAt (x, y).getAlpha();
    };
    // Only the top-left of the first row and the bottom-right of the last row are transparent; the
    // inner corners stay square.
    EXPECT_EQ (cornerAlpha (menu.firstButton, 0, 0), 0);
    EXPECT_EQ (cornerAlpha (menu.firstButton, 0, 31), 255);
    EXPECT_EQ (cornerAlpha (menu.copyButton, 0, 0), 255);
    EXPECT_EQ (cornerAlpha (menu.resetButton, 0, 0), 255);
    EXPECT_EQ (cornerAlpha (menu.resetButton, 159, 31), 0);
}

TEST (KovStateMenu, ActionRunsBeforeOnDone)
{
    std::vector<juce::String> calls;
    auto add = [&] (const char* what) { return [&calls, what] { calls.push_back (what); }; };
    KovStateMenu menu ("Copy A to B", true, add ("first"), add ("copy"), add ("paste"), add ("reset"), add ("done"));

    // The list is checked only after pumping, so callbacks run through the message loop still
    // count; the expected list has each action directly before its onDone.
    menu.firstButton.triggerClick();
    menu.pasteButton.triggerClick();
    widgettest::pumpMessages (30);
    EXPECT_EQ (calls, (std::vector<juce::String> { "first", "done", "paste", "done" }));
}

TEST (KovStateMenu, OnDoneSkippedWhenTheActionDeletedTheMenu)
{
    int done = 0, actions = 0;
    KovStateMenu* doomed = nullptr;
    doomed = new KovStateMenu ("Copy A to B", true,
                               [&] { ++actions; delete doomed; }, nullptr, nullptr, nullptr, [&] { ++done; });
    // The action deletes the menu during the click; done must stay 0, so onDone is not reached
    // once the menu is gone.
    doomed->firstButton.triggerClick();
    widgettest::pumpMessages (30);
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (done, 0);

    // An empty action still closes the menu through onDone, which may delete it.
    KovStateMenu* closing = new KovStateMenu ("Copy A to B", true, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The copy row has no action, yet the click still reaches onDone, which here deletes the menu.
    closing->onDone = [&] { ++done; delete closing; };
    closing->copyButton.triggerClick();
    widgettest::pumpMessages (30);
    EXPECT_EQ (done, 1);
}

// The window copies a slot's baseline values straight into the clipboard and back.
static_assert (std::is_same_v<decltype (StateClipboard::baselineValues), TrackedValues>);

TEST (StateClipboard, OneRecordForTheProcess)
{
    auto& clipboard = getStateClipboard();
    // Two calls giving one address show a single shared record.
    EXPECT_EQ (&clipboard, &getStateClipboard());

    // The lock is held while the fields are read, and the checks apply only when no state is
    // stored, since another test in the same process may have written it.
    const juce::ScopedLock lock (clipboard.lock);
    // Starts empty in every process; only the window's state menu ever writes it.
    if (clipboard.stateData.isEmpty())
    {
        EXPECT_TRUE (clipboard.presetKey.isEmpty());
        EXPECT_FALSE (clipboard.hasBaseline);
    }
}

TEST (KovStateMenu, SnapshotOfBsMenuWithPasteDisabled)
{
    ScopedEmbeddedFontsDefault fonts;
    juce::Component backdrop;
    backdrop.setSize (200, 168);
    KovStateMenu menu ("Copy B to A", false, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The menu sits at (20, 20) in the backdrop, so the pixel reads below add 20 to row
    // coordinates, which are relative to the menu.
    menu.setBounds (20, 20, statemenu::width, statemenu::height);
    backdrop.addAndMakeVisible (menu);

    juce::Image image (juce::Image::ARGB, 200, 168, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF202020));
        backdrop.paintEntireComponent (g, true);
    }
    widgettest::writeSnapshot (image, "state-menu-b-paste-disabled");

    // The disabled row is drawn dimmer than the others.
    const auto textBrightness = [&] (const BarButton& row)
    {
        float brightest = 0.0f;
        // The scan starts at the 16-pixel text inset and stays 8 pixels in from the row's top and
        // bottom, so the brightest pixel found stands for the text colour.
        for (int x = row.getX() + 16; x < row.getX() + 100; ++x)
            for (int y = row.getY() + 8; y < row.getBottom() - 8; ++y)
                brightest = juce::jmax (brightest, image.getPixelAt (x + 20, y + 20).getBrightness());
        return brightest;
    };
    EXPECT_LT (textBrightness (menu.pasteButton), textBrightness (menu.copyButton));
}
