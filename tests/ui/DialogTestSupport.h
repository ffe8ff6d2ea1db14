#pragma once

#include "tests/ui/WidgetTestSupport.h"

#include "ui/EmbeddedDialog.h"
#include "ui/ModalTransitionHost.h"

#include <memory>
#include <vector>

namespace dialogtest
{
    // Puts a stepped clock in place of the framework's for every host created while it lives.
    class SteppedFadeClock
    {
    public:
        SteppedFadeClock()
            : previous (kovRIX::ui::ModalTransitionHost::clockForNewHosts())
        {
            kovRIX::ui::ModalTransitionHost::clockForNewHosts() = [this] { return now; };
        }

        ~SteppedFadeClock() { kovRIX::ui::ModalTransitionHost::clockForNewHosts() = previous; }

        std::function<double()> function() { return [this] { return now; }; }

        double now = 50000.0;

    private:
        std::function<double()> previous;
        JUCE_DECLARE_NON_COPYABLE (SteppedFadeClock)
    };

    // Alpha of the pixel at (x, y) of a component painted on its own, children included.
    inline int alphaAt (juce::Component& c, int x, int y)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (x, y).getAlpha();
    }

    // A window with the smallest overlay stack a dialog needs: it owns what it is given, puts it
    // over everything with the focus, and deletes it on removal.
    struct OverlayWindow : public juce::Component,
                           public kovRIX::ui::DialogOverlayOwner
    {
        OverlayWindow() { setSize (752, 480); }

        void showModalOverlay (std::unique_ptr<juce::Component> overlay) override
        {
            if (overlay == nullptr)
                return;

            auto* shown = overlay.get();
            overlays.push_back (std::move (overlay));
            addAndMakeVisible (shown);
            shown->setBounds (getLocalBounds());
            shown->toFront (isShowing());

            if (isShowing())   // a window off screen cannot take the focus
                shown->grabKeyboardFocus();
            ++shownCount;
        }

        void removeModalOverlay (juce::Component* overlay) override
        {
            ++removedCount;
            removeChildComponent (overlay);

            for (auto it = overlays.begin(); it != overlays.end(); ++it)
                if (it->get() == overlay)
                {
                    overlays.erase (it);
                    break;
                }
        }

        kovRIX::ui::ModalTransitionHost* hostAt (size_t index) const
        {
            return index < overlays.size() ? dynamic_cast<kovRIX::ui::ModalTransitionHost*> (overlays[index].get())
                                           : nullptr;
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF808080)); }

        std::vector<std::unique_ptr<juce::Component>> overlays;
        int shownCount = 0, removedCount = 0;
    };

    // Moves the clock on and runs every host's fade step at its present.
    inline void advance (SteppedFadeClock& clock, juce::Component& window, double milliseconds)
    {
        clock.now += milliseconds;
        // A copy of the list: a finished closing fade removes its host.
        juce::Array<juce::Component*> children (window.getChildren());

        for (auto* child : children)
            if (window.getIndexOfChildComponent (child) >= 0)
                if (auto* host = dynamic_cast<kovRIX::ui::ModalTransitionHost*> (child))
                    host->timerCallback();
    }
}
