#include "editor/MenuCallOutBox.h"

MenuCallOutBox::MenuCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                juce::Component& parent)
    : detail::CallOutContentHolder { std::move (content) },
      juce::CallOutBox (*ownedContent, area, &parent)
{
}

MenuCallOutBox& MenuCallOutBox::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                        juce::Component& parent)
{
    jassert (content != nullptr);
    auto* box = new MenuCallOutBox (std::move (content), area, parent);

    // The modal manager deletes the box once it is dismissed. A window off screen cannot take
    // the keyboard focus.
    box->enterModalState (parent.isShowing(), nullptr, true);
    return *box;
}
