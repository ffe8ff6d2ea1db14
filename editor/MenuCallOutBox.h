#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace detail
{
    // Holds a box's content, so it is made before the box and deleted after it.
    struct CallOutContentHolder
    {
        std::unique_ptr<juce::Component> ownedContent;
    };
}

// A call-out box inside the window that owns its content and deletes itself once dismissed.
// Unlike the framework's self-launched box it has no timer that dismisses it whenever the
// process does not count as in front, which a plug-in window inside a host cannot rely on (on
// Linux the host usually keeps that for itself). A click outside it, Escape or `dismiss` close it.
class MenuCallOutBox : private detail::CallOutContentHolder,
                       public juce::CallOutBox
{
public:
    // Shows the box as a modal child of `parent`, pointing at `area` (in the parent).
    static MenuCallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                   juce::Component& parent);

    juce::Component& getContent() const noexcept { return *ownedContent; }

private:
    MenuCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area, juce::Component& parent);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuCallOutBox)
};
