#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kovRIX::ui
{
    // Window-free rules of the dialog fades and the message label.
    namespace transition
    {
        constexpr double fadeMs = 250.0;
        constexpr int timerIntervalMs = 16;
        constexpr float scrimOpacity = 0.55f;

        // Fade position for the time since the fade began: smoothstep of t = elapsed / 250, t in 0..1.
        float easedProgress (double elapsedMs);

        // Scrim level while opening from `start` and while closing from `start`, at eased progress f.
        float openingScrimLevel (float start, float f);
        float closingScrimLevel (float start, float f);

        // Alpha byte of the black scrim at a level: 0.55 x level, clamped, rounded.
        juce::uint8 scrimAlpha (float level);
    }

    namespace messagelabel
    {
        constexpr int scrollBarWidth = 10;
        constexpr int textColumnMargin = 14;
        constexpr int verticalPadding = 4;
        constexpr float wheelStepPixels = 140.0f;
        constexpr float smoothWheelStepPixels = 512.0f;

        // Width the text is laid out in for a label of `width`.
        int textColumnWidth (int width);

        // Height the text scrolls over: the laid-out text height rounded up, plus the padding.
        int scrollableHeight (float textHeight);

        // The label shows its bar (and scrolls) only when the text does not fit.
        bool needsScrollBar (float textHeight, int labelHeight);

        // Top of the visible part after one wheel event (before the bar limits it to its range).
        double scrolledStart (double currentStart, float wheelDeltaY, bool smoothWheel);
    }

    // A full-window layer that dims what lies beneath with a black scrim and fades one content
    // component in on opening and out on closing. Stacked hosts share one scrim: an opening
    // host takes it over at its current level, a closing one hands it back, so the window never
    // dims twice and never flickers between two dialogs.
    class ModalTransitionHost : public juce::Component,
                                private juce::Timer
    {
    public:
        explicit ModalTransitionHost (std::unique_ptr<juce::Component> content);
        ~ModalTransitionHost() override;

        // Starts the opening fade; call once, after the host is in its parent and sized.
        void beginOpen();

        // Starts the closing fade; `onClosed` runs when it ends and may delete the host.
        // Only the first call counts: later function objects are dropped unrun.
        void beginClose (std::function<void()> onClosed);

        bool isClosing() const noexcept { return closing; }
        bool isFading() const noexcept { return isTimerRunning(); }
        bool ownsTheScrim() const noexcept { return ownsScrim; }
        float getScrimLevel() const noexcept { return scrimLevel; }

        // True from beginOpen until its fade has run its full length on the clock.
        bool isOpeningFadeRunning() const;

        juce::Component* getContentComponent() const noexcept { return content.get(); }

        void paint (juce::Graphics&) override;

        // Advances the running fade to the clock's present (the 16 ms timer does this).
        void timerCallback() override;

        // Fades read this clock (milliseconds); tests replace it to step through time.
        std::function<double()> millisecondClock;

        // The clock hosts take when they are created (the framework's high-resolution counter
        // unless a test has put its own in place).
        static std::function<double()>& clockForNewHosts();

    private:
        double now() const;
        ModalTransitionHost* findOpenSiblingForScrim() const;

        std::unique_ptr<juce::Component> content;
        std::function<void()> onClosed;
        double startMs = 0.0;
        bool opened = false;
        float contentStartAlpha = 0.0f;
        float scrimStart = 0.0f;
        float scrimLevel = 0.0f;
        bool closing = false;
        bool ownsScrim = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
    };

    // A dialog message: word-wrapped and centred, centred vertically when it fits, otherwise
    // scrolled by the mouse wheel behind a thin bar of its own. Not editable.
    class ModalMessageLabel : public juce::Label,
                              private juce::ScrollBar::Listener
    {
    public:
        ModalMessageLabel();
        ~ModalMessageLabel() override;

        // The height this text needs at `width`: its laid-out height rounded up, plus 4.
        int getPreferredHeightForWidth (int width) const;

        // Lays the text out again; the framework's label does not tell it about a new font.
        void refreshLayout();

        const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }
        float getTextHeight() const noexcept { return layout.getHeight(); }

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void colourChanged() override;

    protected:
        void textWasChanged() override;

    private:
        void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
        void layOut (juce::TextLayout& target, int width) const;

        juce::TextLayout layout;
        juce::ScrollBar scrollBar { true };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
    };
}
