#include "editor/presets/MenuCallOutBox.h"

namespace
{
    // Owned by the box's modal state: ending it deletes this, the box and the content. Owning
    // the box through the modal state (rather than letting it delete itself) also deletes a box
    // whose window is deleted first, which the framework would otherwise give up on.
    class OwnedCallOut : public juce::ModalComponentManager::Callback
    {
    public:
        OwnedCallOut (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area, juce::Component& parent)
            : content (std::move (c)),
              callout (*content, area, &parent)
        {
        }

        void modalStateFinished (int) override {}

        std::unique_ptr<juce::Component> content;
        juce::CallOutBox callout;
    };
}

namespace MenuCallOutBox
{
    juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                              juce::Component& parent)
    {
        jassert (content != nullptr);
        auto* owner = new OwnedCallOut (std::move (content), area, parent);

        // A window off screen cannot take the keyboard focus.
        owner->callout.enterModalState (parent.isShowing(), owner, false);
        return owner->callout;
    }

    juce::Component* getContent (juce::CallOutBox& box)
    {
        return box.getNumChildComponents() > 0 ? box.getChildComponent (0) : nullptr;
    }
}
