#include "ui/WindowFocusKeeper.h"

namespace KovUI
{
    namespace
    {
        juce::uint32 nowMs() noexcept
        {
            // Never 0, which stands for "not seen".
            return juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
        }

        // The window keeper gives up this long after the last press whatever it saw: a host that
        // takes the focus again and again wins, and the keeper costs nothing once the click is
        // long past.
        constexpr juce::uint32 watchLimitMs = 5000;
    }

    WindowFocusWatch::WindowFocusWatch (juce::Component& w, bool owedAtStart)
        : window (&w), pointerStayed (owedAtStart)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    WindowFocusWatch::~WindowFocusWatch()
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    bool WindowFocusWatch::isInOwnWindow (const juce::Component* c) const
    {
        auto* w = window.getComponent();
        return c != nullptr && w != nullptr && c->getTopLevelComponent() == w->getTopLevelComponent();
    }

    bool WindowFocusWatch::isOwedAfterPress (juce::ComponentPeer& peer)
    {
        if (pointerStayed && ! peer.getComponent().getScreenBounds().contains (juce::Desktop::getMousePosition()))
            pointerStayed = false;

        return pointerStayed;
    }

    WindowFocusWatch::Look WindowFocusWatch::look (juce::ComponentPeer& peer, bool owedAnyway)
    {
        Look result;
        result.seen = findWindowFocus (peer);

        switch (result.seen)
        {
            case WindowFocus::here:
                if (hereSinceMs == 0)
                    hereSinceMs = nowMs();
                break;

            case WindowFocus::elsewhereInHost:
                hereSinceMs = 0;
                if (owedAnyway || isOwedAfterPress (peer))
                {
                    peer.grabFocus();
                    result.reclaimed = true;
                }
                break;

            case WindowFocus::elsewhere:
                hereSinceMs = 0;
                pointerStayed = false;
                break;

            case WindowFocus::unknown:
                hereSinceMs = 0;
                break;
        }

        return result;
    }

    bool WindowFocusWatch::hasSettledHere() const noexcept
    {
        return hereSinceMs != 0 && nowMs() - hereSinceMs >= settleMs;
    }

    void WindowFocusWatch::mouseDown (const juce::MouseEvent& e)
    {
        // A press in another window of this process (not the host's: those never reach us) is
        // the user going elsewhere.
        pointerStayed = isInOwnWindow (e.eventComponent);

        if (pointerStayed)
        {
            hereSinceMs = 0;
            if (onPressInWindow != nullptr)
                onPressInWindow();
        }
    }

    void WindowFocusWatch::mouseExit (const juce::MouseEvent& e)
    {
        // Moving between components of the window is no leaving.
        if (! isInOwnWindow (e.source.getComponentUnderMouse()))
            pointerStayed = false;
    }

    //==============================================================================
    WindowFocusKeeper::WindowFocusKeeper (juce::Component& w)
        : window (&w), watch (w, false)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Elsewhere the window system's focus cannot be seen, and the bounce is not known.
        watch.onPressInWindow = [this]
        {
            pressedAtMs = nowMs();
            startTimer (focusCheckIntervalMs);
        };
       #endif
    }

    WindowFocusKeeper::~WindowFocusKeeper()
    {
        stopTimer();
    }

    void WindowFocusKeeper::timerCallback()
    {
        auto* w = window.getComponent();
        auto* peer = w != nullptr ? w->getPeer() : nullptr;

        if (peer == nullptr || ! watch.isOwedAfterPress (*peer) || nowMs() - pressedAtMs > watchLimitMs)
        {
            stopTimer();
            return;
        }

        switch (watch.look (*peer).seen)
        {
            case WindowFocus::here:
                // With no component focused the keys go to the window's outermost component, and
                // from there to nobody's listeners.
                if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
                    peer->handleFocusGain();

                if (watch.hasSettledHere())
                    stopTimer();
                break;

            case WindowFocus::elsewhere:
                stopTimer();
                break;

            case WindowFocus::elsewhereInHost:
            case WindowFocus::unknown:
                break;
        }
    }
}
