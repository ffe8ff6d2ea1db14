/*
 * Plays a row of toFront (false) calls on a copy of a parent's child list. When the resulting
 * order already equals the current one, the real calls for that parent's children are skipped.
 */
#include "ui/StackingOrder.h"

#include <algorithm>

namespace KovUI
{
    std::vector<juce::Component*> StackingOrder::orderAfter (const juce::Component& parent) const
    {
        std::vector<juce::Component*> order (parent.getChildren().begin(), parent.getChildren().end());

        // The framework's own step: a child goes to the top, below any always-on-top sibling
        // unless it is one itself.
        for (auto* c : raised)
        {
            if (c->getParentComponent() != &parent || order.back() == c)
                continue;

            order.erase (std::find (order.begin(), order.end(), c));
            auto at = order.end();

            if (! c->isAlwaysOnTop())
                while (at != order.begin() && (*(at - 1))->isAlwaysOnTop())
                    --at;

            order.insert (at, c);
        }

        return order;
    }

    void StackingOrder::apply (juce::Component& parent) const
    {
        const std::vector<juce::Component*> before (parent.getChildren().begin(), parent.getChildren().end());
        // Example: children A, B, C, with B and then C raised. The copy becomes A, C, B and then
        // A, B, C, which equals the current order, so neither child is moved.
        const bool childrenInPlace = orderAfter (parent) == before;

        for (auto* c : raised)
            if (! (childrenInPlace && c->getParentComponent() == &parent))
                c->toFront (false);
    }
}
