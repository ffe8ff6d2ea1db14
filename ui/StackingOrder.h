#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace KovUI
{
    // A row of toFront (false) calls made as one: `apply` leaves the children in the order the row
    // would, but moves nothing when that order already holds. Each toFront that moves a child
    // repaints it, so a row that ends where it started (every refresh of an unchanged window) would
    // repaint the whole window for nothing, and under host automation it runs on every poll.
    class StackingOrder
    {
    public:
        void raise (juce::Component& component) { raised.push_back (&component); }

        // Children of `parent` are compared as a whole; anything else raised is raised as it is.
        void apply (juce::Component& parent) const;

        // The order of `parent`'s children after the row, without changing anything.
        std::vector<juce::Component*> orderAfter (const juce::Component& parent) const;

    private:
        std::vector<juce::Component*> raised;
    };
}
