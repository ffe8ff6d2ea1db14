/*
 * Decides whether a click in an AAX-wrapped editor is an automation gesture, and for which
 * parameter. Controls are tagged with their parameter index as a component property. A shield
 * covering the whole editor takes a click only while the gesture's keys and left button are down.
 * On mouse down it finds the deepest component under the click and walks up to a tagged control or
 * a ParameterHitTest, storing the index that getControlParameterIndex then reports. Input comes
 * from the platform or from a probe set for testing.
 */
#include "ui/AaxAutomationEditor.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace kovAaxAutomation
{
namespace
{
    std::function<InputState()>& probeOverride()
    {
        // An empty function here means readInputState falls through to the platform's state.
        static std::function<InputState()> probe;
        return probe;
    }

    InputState readPlatformInputState()
    {
        InputState s;
       #if JUCE_WINDOWS
        // The high bit is set while the key is physically down now, whatever events are still
        // queued.
        const auto down = [] (int key) { return (GetAsyncKeyState (key) & 0x8000) != 0; };
        s.ctrl = down (VK_CONTROL);
        s.shift = down (VK_SHIFT);
        s.alt = down (VK_MENU);
        s.leftWindows = down (VK_LWIN);
        s.rightWindows = down (VK_RWIN);
        s.leftButton = down (VK_LBUTTON);
        s.rightButton = down (VK_RBUTTON);
        s.middleButton = down (VK_MBUTTON);
       #else
        const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
        s.ctrl = mods.isCtrlDown();
        s.shift = mods.isShiftDown();
        s.alt = mods.isAltDown();
        s.leftButton = mods.isLeftButtonDown();
        s.rightButton = mods.isRightButtonDown();
        s.middleButton = mods.isMiddleButtonDown();
       #endif
        return s;
    }
}

InputState readInputState()
{
    if (auto& probe = probeOverride())
        return probe();

    return readPlatformInputState();
}

void setInputProbeForTesting (std::function<InputState()> probe)
{
    probeOverride() = std::move (probe);
}

int automationModifiersDown()
{
    const auto s = readInputState();

    // Ctrl with either Windows key and the left button gives 1, and adding Alt gives 2; Shift, a
    // right or middle button, or no Windows key gives 0.
    if (! s.ctrl || ! (s.leftWindows || s.rightWindows) || s.shift || s.rightButton || s.middleButton)
        return 0;

    return s.alt ? 2 : 1;
}

const juce::Identifier& parameterProperty()
{
    static const juce::Identifier id ("kovAaxAutomationParameter");
    return id;
}

void tagParameterControl (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterID)
{
    // Other wrappers get no tag, so their controls are never found by findParameterAt.
    if (state.processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
        return;

    // Removed first, so retagging with an unknown or non-automatable ID leaves no stale index
    // behind.
    control.getProperties().remove (parameterProperty());

    if (auto* parameter = state.getParameter (parameterID))
        if (parameter->isAutomatable())
            control.getProperties().set (parameterProperty(), parameter->getParameterIndex());
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    if (p.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        shield = std::make_unique<GestureShield> (*this);
}

Editor::~Editor()
{
    // Destroyed here, while the Editor is still whole, because the shield's destructor calls back
    // into its owner.
    shield.reset();
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    // The shield lies over every control, so the host's question about it is answered with the
    // index found on the last mouse down.
    if (shield != nullptr && &component == shield.get())
        return shield->getLastParameterIndex();

    return -1;
}

//==============================================================================
Editor::GestureShield::GestureShield (Editor& e)
    : owner (e)
{
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);

    // The shield becomes a child of the editor covering its full area; the listener keeps it sized
    // and in front.
    owner.addAndMakeVisible (this);
    setBounds (0, 0, owner.getWidth(), owner.getHeight());
    owner.addComponentListener (this);
}

Editor::GestureShield::~GestureShield()
{
    owner.removeComponentListener (this);
}

void Editor::GestureShield::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (0, 0, owner.getWidth(), owner.getHeight());
}

void Editor::GestureShield::componentChildrenChanged (juce::Component&)
{
    // toFront reorders the owner's children, which fires this callback again; the guard stops that
    // recursion.
    if (inChildrenChanged)
        return;

    const juce::ScopedValueSetter<bool> guard (inChildrenChanged, true);
    toFront (false);
}

bool Editor::GestureShield::hitTest (int x, int y)
{
    // While findParameterAt runs, the shield reports no hit, so getComponentAt finds the component
    // beneath it.
    if (inHitTest)
        return false;

    // Returning false lets ordinary clicks pass through to the controls below.
    if (! readInputState().leftButton || automationModifiersDown() == 0)
        return false;

    if (owner.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    return findParameterAt (*this, { x, y }).found;
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& e)
{
    // Reset first, so a rejected click reports -1 rather than the previous index.
    lastParameterIndex = -1;

    if (automationModifiersDown() == 0)
        return;

    const auto& mods = e.mods;

    if (! mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
        return;

    const auto result = findParameterAt (*this, e.getPosition());
    lastParameterIndex = result.found ? result.index : -1;
}

//==============================================================================
struct ParameterLookup
{
    // Gives findParameterAt write access to the shield's hit-test flag.
    static bool& inHitTest (Editor::GestureShield& shield) { return shield.inHitTest; }
};

ParameterAt findParameterAt (Editor::GestureShield& shield, juce::Point<int> point)
{
    const juce::ScopedValueSetter<bool> transparent (ParameterLookup::inHitTest (shield), true);

    auto& editor = shield.getOwner();
    const auto editorPoint = editor.getLocalPoint (&shield, point);
    auto* deepest = editor.getComponentAt (editorPoint);

    if (deepest == nullptr || deepest == &editor)
        return {};

    // A click anywhere inside a text editor is left to it, so the gesture never steals typing.
    for (auto* c = deepest; c != nullptr && c != &editor; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return {};

    ParameterAt result;

    for (auto* c = deepest; c != nullptr && c != &editor; c = c->getParentComponent())
    {
        // A disabled control or ancestor ends the search with nothing found.
        if (! c->isEnabled())
            break;

        if (auto* custom = dynamic_cast<ParameterHitTest*> (c))
        {
            result = { true, custom->getParameterIndexAt (c->getLocalPoint (&editor, editorPoint)) };
            break;
        }

        if (const auto* value = c->getProperties().getVarPointer (parameterProperty()))
        {
            result = { true, (int) *value };
            break;
        }
    }

    if (! result.found)
        return {};

    const auto& parameters = editor.processor.getParameters();

    // The tag may hold a stale or out-of-range index; the click is then still taken, but it
    // reports -1.
    if (result.index < 0 || result.index >= parameters.size()
        || ! parameters[result.index]->isAutomatable())
        result.index = -1;

    return result;
}
}
