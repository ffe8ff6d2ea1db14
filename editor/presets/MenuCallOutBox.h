#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Opens a call-out box inside the window as a modal child that owns its content. Unlike the
// framework's self-launched box it has no timer that dismisses it whenever the process does not
// count as in front, which a plug-in window inside a host cannot rely on (on Linux the host
// usually keeps that for itself). A click outside it, Escape or `dismiss` close it; once its
// modal state has ended (also when it is hidden or its window is deleted) the framework deletes
// the box and its content, as it does for a self-launched one.
namespace MenuCallOutBox
{
    juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                              juce::Component& parent);

    // The content a box opened here shows.
    juce::Component* getContent (juce::CallOutBox& box);
}
