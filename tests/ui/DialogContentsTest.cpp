/*
 * Tests the dialog layout arithmetic in the layout namespace and the ConfirmContent and
 * PresetNameContent components that use it. The layout functions are checked with exact rectangles
 * for header, message, buttons and the name field; the components are then checked for their
 * resulting sizes, button texts, visibility and the behaviour of the name field's keys and paste.
 */
#include "tests/ui/DialogTestSupport.h"

#include "ui/DialogContents.h"
#include "ui/EmbeddedFonts.h"

using namespace KovDialog;

namespace
{
    // Builds n numbered lines joined by newlines; 40 of them make a message taller than the
    // dialog's height limit.
    juce::String manyLines (int n)
    {
        juce::StringArray all;
        for (int i = 0; i < n; ++i)
            all.add ("The preset file could not be read (line " + juce::String (i + 1) + ").");
        return all.joinIntoString ("\n");
    }
}

TEST (DialogContentLayout, HeightsAndHeaderRow)
{
    struct Height { int preferred, height; };
    // The pairs are consistent with preferred plus 112 clamped to 180 to 360: 68 gives 180, 69
    // gives 181, 248 gives 360.
    for (auto c : { Height { 4, 180 }, Height { 68, 180 }, Height { 69, 181 }, Height { 248, 360 }, Height { 2000, 360 } })
        EXPECT_EQ (layout::confirmHeight (c.preferred), c.height) << c.preferred;

    // The brand keeps its width; a narrow row gives it everything and the title nothing.
    const auto wide = layout::headerRow (480, 180, 40, 70);
    EXPECT_EQ (wide.brand, juce::Rectangle<int> (12, 6, 80, 28));
    EXPECT_EQ (wide.title, juce::Rectangle<int> (92, 6, 376, 28));
    const auto narrow = layout::headerRow (60, 30, 40, 70);
    EXPECT_EQ (narrow.brand, juce::Rectangle<int> (12, 6, 36, 18));
    EXPECT_EQ (narrow.title.getWidth(), 0);

    // Two 128 px buttons with a 20 px gap span 276 px, centred as (480 - 276) / 2 = 102; a single
    // one sits at (480 - 128) / 2 = 176.
    const auto two = layout::confirmLayout (480, 180, true);
    EXPECT_EQ (two.confirm, juce::Rectangle<int> (102, 126, 128, 32));
    EXPECT_EQ (two.cancel, juce::Rectangle<int> (250, 126, 128, 32));
    // The message spans 480 - 28 px in width and 180 - 112 = 68 px in height, matching the height
    // offset above.
    EXPECT_EQ (two.message, juce::Rectangle<int> (14, 46, 452, 68));
    EXPECT_EQ (layout::confirmLayout (480, 180, false).confirm.getX(), 176);

    // Prompt height 20 + 12 is raised to 36; the block is centred below the 48 px header.
    const auto name = layout::presetNameLayout (640, 224, 20);
    EXPECT_EQ (name.prompt, juce::Rectangle<int> (12, 77, 616, 24));
    EXPECT_EQ (name.field, juce::Rectangle<int> (24, 115, 592, 32));
    EXPECT_EQ (name.confirm, juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (name.cancel, juce::Rectangle<int> (330, 170, 128, 32));
}

TEST (ConfirmContent, SizesButtonsAndTexts)
{
    // Button texts are shown in capitals whatever case is passed in.
    ConfirmContent shortOne ("Preset not loaded", "The preset could not be loaded.", "ok", "Cancel");
    EXPECT_EQ (shortOne.getWidth(), 480);
    EXPECT_EQ (shortOne.getHeight(), 180);
    EXPECT_EQ (shortOne.confirmButton.getButtonText(), "OK");
    EXPECT_EQ (shortOne.cancelButton.getButtonText(), "CANCEL");
    EXPECT_TRUE (shortOne.cancelButton.isVisible());
    EXPECT_EQ (shortOne.brandLabel.getText(), "kovRIX  |");
    EXPECT_TRUE (shortOne.confirmButton.forceLightText && shortOne.confirmButton.accentStyle
                 && shortOne.confirmButton.accentHover);

    // An empty confirm text falls back to "OK", and an empty cancel text hides the cancel button
    // and centres confirm.
    ConfirmContent oneButton ("Notice", "Saved.", "", "");
    EXPECT_EQ (oneButton.confirmButton.getButtonText(), "OK");
    EXPECT_FALSE (oneButton.cancelButton.isVisible());
    EXPECT_EQ (oneButton.confirmButton.getBounds(), juce::Rectangle<int> (176, 126, 128, 32));

    // A long message stops at 360 and scrolls inside its label.
    ConfirmContent longOne ("Preset not loaded", manyLines (40), "OK", "");
    EXPECT_EQ (longOne.getHeight(), 360);
    EXPECT_TRUE (longOne.messageLabel.getScrollBar().isVisible());
    EXPECT_EQ (longOne.messageLabel.getHeight(), 248);
}

TEST (ConfirmContent, LongTitleStaysRightOfTheBrand)
{
    ConfirmContent content (juce::String::repeatedString ("Very long title ", 20), "m", "OK", "");
    const auto brand = content.brandLabel.getBounds();
    const auto title = content.titleLabel.getBounds();
    // The brand width comes from the measured text plus 10, so the title starts where the brand
    // ends, however long the title is.
    const auto brandText = measureTextWidth ("kovRIX  |", makeMontserratBoldFontNoFallback (16.0f));

    EXPECT_GT (brandText, 30);
    EXPECT_EQ (brand.getWidth(), brandText + 10);
    EXPECT_EQ (title.getX(), brand.getRight());
    EXPECT_EQ (title.getRight(), content.getWidth() - 12);
    EXPECT_EQ (brand.getY(), title.getY());
    EXPECT_EQ (brand.getHeight(), 28);
}

TEST (PresetNameContent, SizeFieldAndSubmit)
{
    // The preset name dialog has a fixed 640 by 224 size, a single-line field and capitalised SAVE
    // and CANCEL buttons.
    PresetNameContent content ("Save Preset", "Enter a name for the preset:", "My Preset");
    EXPECT_EQ (content.getWidth(), 640);
    EXPECT_EQ (content.getHeight(), 224);
    EXPECT_EQ (content.confirmButton.getButtonText(), "SAVE");
    EXPECT_EQ (content.cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (content.textEditor.getText(), "My Preset");
    EXPECT_FALSE (content.textEditor.isMultiLine());
    EXPECT_FALSE (content.textEditor.getReturnKeyStartsNewLine());
    EXPECT_TRUE (content.acceptsReturnKey());
    EXPECT_FLOAT_EQ (content.promptLabel.getFont().getHeight(), 15.0f);
    EXPECT_EQ (content.textEditor.getHeight(), 32);
    EXPECT_GT (content.textEditor.getY(), content.promptLabel.getBottom());
    EXPECT_LT (content.textEditor.getBottom(), content.confirmButton.getY());

    int submits = 0;
    content.onSubmit = [&] { ++submits; };
    // Return is consumed by the field and calls onSubmit once, adding no line break.
    EXPECT_TRUE (content.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (submits, 1);
    EXPECT_EQ (content.textEditor.getText(), "My Preset");   // no second line

    // Escape is left for the dialog host; pasted line breaks never make a second line.
    EXPECT_FALSE (content.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    content.textEditor.selectAll();
    content.textEditor.insertTextAtCaret ("one\ntwo");
    EXPECT_EQ (content.textEditor.getText(), "one two");
}
