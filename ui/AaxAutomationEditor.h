#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Lets an AAX host's automation shortcut (Ctrl + Windows key + click) find the parameter of
// the control under the mouse. Under other wrappers the editor base is a plain editor.
namespace kovAaxAutomation
{
    // The physical key and button state the shortcut is read from.
    struct InputState
    {
        bool ctrl = false, shift = false, alt = false;
        bool leftWindows = false, rightWindows = false;
        bool leftButton = false, rightButton = false, middleButton = false;
    };

    // Windows: the physical keys and buttons. Elsewhere: Ctrl, Shift, Alt and the mouse
    // buttons from the framework's real-time modifiers; there are no Windows keys there.
    InputState readInputState();

    // Replaces the probe (tests inject states); an empty function restores the real one.
    void setInputProbeForTesting (std::function<InputState()> probe);

    // 0 unless Ctrl and a Windows key are down, Shift is up and neither the right nor the
    // middle button is down; then 2 with Alt, else 1.
    int automationModifiersDown();

    // The component property holding a bound control's parameter index (AAX only).
    const juce::Identifier& parameterProperty();

    // A component that knows which parameter lies under a point of its own.
    class ParameterHitTest
    {
    public:
        virtual ~ParameterHitTest() = default;
        virtual int getParameterIndexAt (juce::Point<int> localPoint) = 0;
    };

    // Marks `control` with the index of `parameterID` when the processor runs as AAX and the
    // parameter is automatable.
    void tagParameterControl (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                              const juce::String& parameterID);

    class Editor : public juce::AudioProcessorEditor
    {
    public:
        explicit Editor (juce::AudioProcessor& processor);
        ~Editor() override;

        int getControlParameterIndex (juce::Component& component) override;

        class GestureShield;
        GestureShield* getGestureShield() const noexcept { return shield.get(); }

    private:
        std::unique_ptr<GestureShield> shield;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
    };

    // A transparent layer over the whole editor that takes a click only while the automation
    // shortcut is held over a tagged control.
    class Editor::GestureShield : public juce::Component,
                                  private juce::ComponentListener
    {
    public:
        explicit GestureShield (Editor& owner);
        ~GestureShield() override;

        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
        void mouseDoubleClick (const juce::MouseEvent&) override {}

        int getLastParameterIndex() const noexcept { return lastParameterIndex; }
        Editor& getOwner() const noexcept { return owner; }

    private:
        friend struct ParameterLookup;

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentChildrenChanged (juce::Component&) override;

        int lastParameterIndex = -1;
        Editor& owner;
        bool inHitTest = false;
        bool inChildrenChanged = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureShield)
    };

    struct ParameterAt
    {
        bool found = false;
        int index = -1;
    };

    // The parameter of the control under `point` (shield coordinates), looked up with the
    // shield itself transparent.
    ParameterAt findParameterAt (Editor::GestureShield& shield, juce::Point<int> point);
}
