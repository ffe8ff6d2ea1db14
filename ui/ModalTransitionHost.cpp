/*
 * Implements the dialog fade host and the scrolling message label. A host adds its content at
 * alpha 0. beginOpen takes the scrim over from a sibling host that owns it and starts a 16 ms
 * timer. timerCallback then eases the content alpha and scrim level by elapsed clock time until
 * 250 ms have passed, and at the end of a closing fade runs the stored callback last. beginClose
 * hands the scrim to the topmost sibling that is not closing, so the dimming carries on without a
 * jump. The label lays its text out in resized, and paint either centres that layout or shifts it
 * by the scroll bar's range start.
 */
#include "ui/ModalTransitionHost.h"

#include <cmath>

namespace kovRIX::ui
{
    namespace transition
    {
        float easedProgress (double elapsedMs)
        {
            // Elapsed time is clamped, so negative times give 0 and times past 250 ms give 1. For
            // example, 62.5 ms gives t = 0.25 and 0.0625 × 2.5 = 0.156, and 125 ms gives exactly
            // 0.5.
            const auto t = (float) juce::jlimit (0.0, 1.0, elapsedMs / fadeMs);
            return t * t * (3.0f - 2.0f * t);
        }

        // Opening moves the level from start toward 1 and closing moves it toward 0. With start
        // 0.4 and f 0.5, opening gives 0.7 and closing gives 0.2.
        float openingScrimLevel (float start, float f)  { return start + (1.0f - start) * f; }
        float closingScrimLevel (float start, float f)  { return (1.0f - f) * start; }

        juce::uint8 scrimAlpha (float level)
        {
            // Level 1 gives 0.55 × 255 = 140.25, which rounds to 140. The clamps keep the byte
            // cast from wrapping.
            const auto alpha = scrimOpacity * level;

            if (alpha <= 0.0f)
                return 0;
            if (alpha >= 1.0f)
                return 255;
            return (juce::uint8) juce::roundToInt (alpha * 255.0f);
        }
    }

    namespace messagelabel
    {
        // A width of 100 gives 86. Widths of 14 or less give 1, so createLayout never receives a
        // zero or negative width.
        int textColumnWidth (int width)   { return juce::jmax (1, width - textColumnMargin); }

        int scrollableHeight (float textHeight)
        {
            // A text height of 37.2 gives 38 + 4 = 42.
            return (int) std::ceil (textHeight) + verticalPadding;
        }

        bool needsScrollBar (float textHeight, int labelHeight)
        {
            return scrollableHeight (textHeight) > labelHeight;
        }

        double scrolledStart (double currentStart, float wheelDeltaY, bool smoothWheel)
        {
            // A positive deltaY moves the start up. For example, a start of 100 with deltaY 0.5 on
            // a non-smooth wheel becomes 100 − 70 = 30.
            return currentStart - (double) wheelDeltaY * (smoothWheel ? smoothWheelStepPixels : wheelStepPixels);
        }
    }

    //==============================================================================
    ModalTransitionHost::ModalTransitionHost (std::unique_ptr<juce::Component> c)
        : millisecondClock (clockForNewHosts()),
          content (std::move (c))
    {
        // The host is not opaque, so the window shows through the scrim. It takes clicks for
        // itself and its children, and a click does not steal keyboard focus.
        setOpaque (false);
        setMouseClickGrabsKeyboardFocus (false);
        setInterceptsMouseClicks (true, true);
        setWantsKeyboardFocus (true);

        // The content is added while already visible but at alpha 0, so it appears only as the
        // opening fade raises its alpha.
        if (content != nullptr)
        {
            content->setVisible (true);
            addChildComponent (content.get());
            content->setAlpha (0.0f);
        }
    }

    ModalTransitionHost::~ModalTransitionHost()
    {
        // Stopping the timer first means no tick can run during teardown. onClosed is dropped
        // without being run, and the content is destroyed before the base Component.
        stopTimer();
        // A derived host may have borrowed its look from the content, which goes below.
        setLookAndFeel (nullptr);
        onClosed = nullptr;
        content.reset();
    }

    std::function<double()>& ModalTransitionHost::clockForNewHosts()
    {
        // Each host copies this function when it is constructed, so assigning a new clock here
        // affects only hosts created afterwards.
        static std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
        return clock;
    }

    double ModalTransitionHost::now() const
    {
        // An emptied clock falls back to the framework's counter.
        return millisecondClock != nullptr ? millisecondClock() : juce::Time::getMillisecondCounterHiRes();
    }

    bool ModalTransitionHost::isOpeningFadeRunning() const
    {
        // This is false before beginOpen and false from the moment closing starts.
        return opened && ! closing && now() - startMs < transition::fadeMs;
    }

    void ModalTransitionHost::beginOpen()
    {
        // The scrim starts at 0 unless a sibling owns it. In that case this host continues from
        // the sibling's level and the sibling stops painting. If the sibling is at 1.0,
        // openingScrimLevel stays 1 for every f, so the dimming does not change.
        scrimStart = 0.0f;

        if (auto* parent = getParentComponent())
        {
            for (auto* child : parent->getChildren())
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (child);

                if (other != nullptr && other != this && other->ownsScrim)
                {
                    scrimStart = other->scrimLevel;
                    other->ownsScrim = false;
                    other->repaint();
                }
            }
        }

        // Setting the level before the first tick means a paint that comes early already uses the
        // starting level.
        scrimLevel = scrimStart;
        opened = true;
        startMs = now();
        startTimer (transition::timerIntervalMs);
    }

    ModalTransitionHost* ModalTransitionHost::findOpenSiblingForScrim() const
    {
        if (auto* parent = getParentComponent())
        {
            // The search runs from the highest child index down, so the front-most sibling that is
            // not closing takes the scrim.
            for (int i = parent->getNumChildComponents(); --i >= 0;)
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));

                if (other != nullptr && other != this && ! other->closing)
                    return other;
            }
        }

        return nullptr;
    }

    void ModalTransitionHost::beginClose (std::function<void()> whenClosed)
    {
        // A second call returns before it can replace onClosed.
        if (closing)
            return;

        closing = true;
        onClosed = std::move (whenClosed);
        // Closing in the middle of an opening fade starts from the current alpha. For example,
        // content at 0.6 fades from 0.6 to 0 rather than jumping to 1.
        contentStartAlpha = content != nullptr ? content->getAlpha() : 0.0f;
        scrimStart = scrimLevel;

        // The next open host carries on at this exact level, so the dimming stays steady while
        // this host fades only its content. With no such sibling, this host keeps the scrim and
        // fades it to 0.
        if (ownsScrim)
        {
            if (auto* next = findOpenSiblingForScrim())
            {
                next->ownsScrim = true;
                next->scrimLevel = scrimLevel;
                next->scrimStart = scrimLevel;
                ownsScrim = false;
                next->repaint();
            }
        }

        // Disabling the content keeps a closing dialog from taking input.
        if (content != nullptr)
            content->setEnabled (false);

        // The clock restarts, so the closing fade always runs a full 250 ms from this point.
        startMs = now();
        startTimer (transition::timerIntervalMs);
    }

    void ModalTransitionHost::timerCallback()
    {
        const auto elapsed = now() - startMs;
        const auto f = transition::easedProgress (elapsed);

        if (content != nullptr)
            content->setAlpha (closing ? (1.0f - f) * contentStartAlpha : f);

        scrimLevel = closing ? transition::closingScrimLevel (scrimStart, f)
                             : transition::openingScrimLevel (scrimStart, f);
        repaint();

        // The last tick has f = 1, so the alpha and scrim land exactly on their end values before
        // the timer stops.
        if (elapsed >= transition::fadeMs)
        {
            stopTimer();

            if (closing)
            {
                // The callback is moved out and the member cleared before the call, because
                // whenClosed may delete this host, and nothing here touches the host after the
                // call.
                auto whenClosed = std::move (onClosed);
                onClosed = nullptr;

                if (whenClosed != nullptr)
                    whenClosed();   // may delete this host
            }
        }
    }

    void ModalTransitionHost::paint (juce::Graphics& g)
    {
        // Only the scrim owner paints; any other host is fully transparent.
        if (! ownsScrim)
            return;

        g.fillAll (juce::Colours::black.withAlpha (transition::scrimAlpha (scrimLevel)));
    }

    //==============================================================================
    ModalMessageLabel::ModalMessageLabel()
    {
        // The scroll bar is added hidden, and resized shows it only when the text overflows. The
        // listener is removed again in the destructor.
        setEditable (false, false, false);
        setWantsKeyboardFocus (false);

        scrollBar.setAutoHide (true);
        scrollBar.setSingleStepSize (20.0);
        scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
        scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        scrollBar.addListener (this);
        addChildComponent (scrollBar);
    }

    ModalMessageLabel::~ModalMessageLabel()
    {
        scrollBar.removeListener (this);
    }

    void ModalMessageLabel::layOut (juce::TextLayout& target, int width) const
    {
        // The text colour comes from textColourId, so any colour change needs a new layout;
        // colourChanged does that through refreshLayout.
        juce::AttributedString text;
        text.setJustification (juce::Justification::centred);
        text.append (getText(), getFont(), findColour (juce::Label::textColourId));
        target.createLayout (text, (float) messagelabel::textColumnWidth (width));
    }

    int ModalMessageLabel::getPreferredHeightForWidth (int width) const
    {
        // The measurement uses a temporary layout, so the stored layout is left unchanged.
        juce::TextLayout measured;
        layOut (measured, width);
        return messagelabel::scrollableHeight (measured.getHeight());
    }

    void ModalMessageLabel::resized()
    {
        layOut (layout, getWidth());

        scrollBar.setBounds (getWidth() - messagelabel::scrollBarWidth, 0, messagelabel::scrollBarWidth, getHeight());
        // The visible span equals the label height. With text 300 tall in a 200 label, the limits
        // are 0 to 304 and the start can reach 104. With text 100 tall, the limits are 0 to 200
        // and the bar stays hidden.
        scrollBar.setRangeLimits (0.0, (double) juce::jmax (messagelabel::scrollableHeight (layout.getHeight()), getHeight()));
        scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) getHeight());
        scrollBar.setVisible (messagelabel::needsScrollBar (layout.getHeight(), getHeight()));
    }

    void ModalMessageLabel::paint (juce::Graphics& g)
    {
        const auto textHeight = layout.getHeight();
        // When the text fits, it is centred vertically. For example, a label of 200 holding text
        // of 100 gets an offset of 50.
        const auto offset = scrollBar.isVisible() ? (float) -scrollBar.getCurrentRangeStart()
                                                  : juce::jmax (0.0f, ((float) getHeight() - textHeight) / 2.0f);

        // The clip keeps the text out of the right-hand strip where the scroll bar sits.
        g.reduceClipRegion (0, 0, juce::jmax (0, getWidth() - messagelabel::textColumnMargin), getHeight());
        layout.draw (g, { 0.0f, offset, (float) messagelabel::textColumnWidth (getWidth()), textHeight });
    }

    void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    {
        if (! scrollBar.isVisible())
            return;

        scrollBar.setCurrentRange (messagelabel::scrolledStart (scrollBar.getCurrentRangeStart(), wheel.deltaY, wheel.isSmooth),
                                   scrollBar.getCurrentRangeSize());
    }

    void ModalMessageLabel::textWasChanged()
    {
        // New text scrolls back to the top before it is laid out again.
        scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRangeSize());
        resized();
        repaint();
    }

    void ModalMessageLabel::colourChanged()
    {
        refreshLayout();
    }

    void ModalMessageLabel::refreshLayout()
    {
        // Both a colour change and an outside font change come through here.
        resized();
        repaint();
    }

    void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
    {
        repaint();
    }
}
