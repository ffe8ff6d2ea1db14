#include "ui/StackingOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
    // Five children named a to e; `e` may be always on top. Counts how often its children moved.
    struct Parent : public juce::Component
    {
        explicit Parent (bool eOnTop)
        {
            for (size_t i = 0; i < children.size(); ++i)
            {
                children[i].setName (juce::String::charToString ((juce::juce_wchar) ('a' + i)));
                addAndMakeVisible (children[i]);
            }
            children[4].setAlwaysOnTop (eOnTop);
            moves = 0;
        }

        void childrenChanged() override { ++moves; }

        juce::Component& child (char name) { return children[(size_t) (name - 'a')]; }

        std::string order() const
        {
            std::string names;
            for (auto* c : getChildren())
                names += c->getName().toStdString();
            return names;
        }

        std::array<juce::Component, 5> children;
        int moves = 0;
    };
}

// The row made as one ends in the order the framework's toFront calls one by one give, and moves
// nothing when that order already holds.
TEST (StackingOrder, EndsAsTheRowOfToFrontCallsAndLeavesAnOrderThatHolds)
{
    struct Case { const char* row; bool eOnTop; };
    const Case cases[] {
        { "ab", false }, { "ba", false }, { "cde", false }, { "edc", false }, { "a", false }, { "", false },
        { "ab", true }, { "be", true }, { "eb", true }, { "abcde", true }, { "ca", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("row ") + c.row + (c.eOnTop ? ", e always on top" : ""));
        Parent byCalls (c.eOnTop), byRow (c.eOnTop);

        KovUI::StackingOrder row;
        for (const char* name = c.row; *name != 0; ++name)
        {
            byCalls.child (*name).toFront (false);
            row.raise (byRow.child (*name));
        }

        std::string foreseen;
        for (auto* child : row.orderAfter (byRow))
            foreseen += child->getName().toStdString();
        EXPECT_EQ (foreseen, byCalls.order());

        row.apply (byRow);
        EXPECT_EQ (byRow.order(), byCalls.order());

        // Once more from where it now stands: already in place, so nothing moves.
        byRow.moves = 0;
        row.apply (byRow);
        EXPECT_EQ (byRow.order(), byCalls.order());
        EXPECT_EQ (byRow.moves, 0);
    }
}

// A component of another parent is raised in its own parent as before.
TEST (StackingOrder, AComponentOfAnotherParentIsRaisedThere)
{
    Parent parent (false), other (false);
    KovUI::StackingOrder row;
    row.raise (other.child ('a'));
    row.apply (parent);
    EXPECT_EQ (other.order(), "bcdea");
    EXPECT_EQ (parent.order(), "abcde");
}
