/*
 * Builds the four-row state menu. Each row's action is wrapped so that onDone runs after it,
 * unless the action destroyed the menu. resized stacks the rows from the top, using the heights
 * from rowHeights. getStateClipboard hands out one static clipboard.
 */
#include "ui/StateMenu.h"

#include "ui/EmbeddedFonts.h"

namespace KovDialog
{
    namespace statemenu
    {
        std::array<int, numRows> rowHeights (int menuHeight)
        {
            std::array<int, numRows> heights {};
            // A negative height counts as 0. Each row then takes up to 32 from what remains, so
            // 100 gives 32, 32, 32, 4, and 0 gives four zeros.
            int left = juce::jmax (0, menuHeight);

            for (auto& h : heights)
            {
                h = juce::jmin (rowHeight, left);
                left -= h;
            }

            return heights;
        }
    }

    KovStateMenu::KovStateMenu (const juce::String& firstText, bool pasteEnabled,
                                std::function<void()> onFirst, std::function<void()> onCopy,
                                std::function<void()> onPaste, std::function<void()> onReset,
                                std::function<void()> whenDone)
        : firstButton (firstText, makeMontserratMediumFontNoFallback (18.0f)),
          copyButton ("Copy state", makeMontserratMediumFontNoFallback (18.0f)),
          pasteButton ("Paste state", makeMontserratMediumFontNoFallback (18.0f)),
          resetButton ("Reset to default", makeMontserratMediumFontNoFallback (18.0f)),
          onDone (std::move (whenDone))
    {
        setOpaque (false);

        wireRow (firstButton, std::move (onFirst));
        wireRow (copyButton, std::move (onCopy));
        wireRow (pasteButton, std::move (onPaste));
        wireRow (resetButton, std::move (onReset));

        // Only the outer corners of the stack are rounded.
        firstButton.setCornerRadii (12.0f, 12.0f, 0.0f, 0.0f);
        copyButton.setCornerRadii (0.0f, 0.0f, 0.0f, 0.0f);
        pasteButton.setCornerRadii (0.0f, 0.0f, 0.0f, 0.0f);
        resetButton.setCornerRadii (0.0f, 0.0f, 12.0f, 12.0f);

        pasteButton.setEnabled (pasteEnabled);
    }

    KovStateMenu::~KovStateMenu() = default;

    void KovStateMenu::wireRow (BarButton& row, std::function<void()> action)
    {
        row.forceLightText = true;
        row.textJustification = juce::Justification::centredLeft;
        row.textInset = 16;
        addAndMakeVisible (row);

        row.onClick = [this, action = std::move (action)]
        {
            // The safe pointer is taken before the action runs, so that a menu deleted by the
            // action can be detected afterwards.
            juce::Component::SafePointer<KovStateMenu> menu (this);

            // A copy: the action may delete the menu and with it this function.
            if (auto run = action)
                run();

            if (menu == nullptr)
                return;   // the action closed the menu

            // onDone is copied before it runs, for the same reason as the action.
            if (auto done = menu->onDone)
                done();   // may delete the menu
        };
    }

    void KovStateMenu::paint (juce::Graphics&) {}

    void KovStateMenu::resized()
    {
        const auto heights = statemenu::rowHeights (getHeight());
        BarButton* rows[] = { &firstButton, &copyButton, &pasteButton, &resetButton };
        int y = 0;

        // The rows take the full width and follow one another from y = 0. Below 128 pixels of
        // height, the later rows shrink, down to zero.
        for (size_t i = 0; i < heights.size(); ++i)
        {
            rows[i]->setBounds (0, y, getWidth(), heights[i]);
            y += heights[i];
        }
    }
}

StateClipboard& getStateClipboard()
{
    // A function-local static is built on the first call, and the language makes that first
    // initialisation thread-safe.
    static StateClipboard clipboard;
    return clipboard;
}
