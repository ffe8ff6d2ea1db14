/*
 * Gives the window's parts narrow access to the parameter state and the processor. ParameterDoor
 * looks parameters up by id, builds bindings only for ids the state knows while tagging controls
 * for AAX automation in every case, and wraps its value changes in begin/end gesture pairs.
 * PluginFlags forwards settings, bus layout, the state counter and host notification straight to
 * the processor and keeps no state of its own. Both hold references, so the state and the
 * processor must outlive them.
 */
#include "editor/ProcessorDoors.h"

#include "editor/ChoiceStepping.h"
#include "processor/HostParameter.h"
#include "processor/PluginProcessor.h"
#include "ui/AaxAutomationEditor.h"

ParameterDoor::ParameterDoor (juce::AudioProcessorValueTreeState& s) : state (s)
{
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
ParameterDoor::makeSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    // For an unknown id this returns null instead of building an attachment against a missing
    // parameter, and the tag below still runs.
    if (state.getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, slider);

    // Tagging happens even without an attachment, so the automation shortcut finds the control
    // either way.
    kovAaxAutomation::tagParameterControl (slider, state, id);
    return attachment;
}

std::unique_ptr<QuietButtonAttachment> ParameterDoor::makeButtonAttachment (const juce::String& id, juce::Button& button)
{
    std::unique_ptr<QuietButtonAttachment> attachment;

    // Quiet: a host's change of the parameter is no click, so it does not flash the button.
    if (auto* parameter = state.getParameter (id))
        attachment = std::make_unique<QuietButtonAttachment> (*parameter, button);

    kovAaxAutomation::tagParameterControl (button, state, id);
    return attachment;
}

void ParameterDoor::tagControl (juce::Component& control, const juce::String& id)
{
    kovAaxAutomation::tagParameterControl (control, state, id);
}

std::optional<float> ParameterDoor::plainValue (const juce::String& id) const
{
    // The raw value is an atomic, so load() reads it without locking.
    if (const auto* value = state.getRawParameterValue (id))
        return value->load();
    return std::nullopt;
}

juce::RangedAudioParameter* ParameterDoor::find (const juce::String& id) const
{
    return state.getParameter (id);
}

const juce::AudioParameterChoice* ParameterDoor::findChoice (const juce::String& id) const
{
    // heldChoice gets the lookup result, which is null for an unknown id.
    return heldChoice (state.getParameter (id));
}

void ParameterDoor::setInOneGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin/end pair around the set lets the host record the change as one automation move, as
    // it would a user's drag.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

int ParameterDoor::stepChoice (const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    const auto* choice = heldChoice (parameter);
    // With no choice parameter nothing is set and 0 comes back, the same value as a real index 0.
    if (choice == nullptr)
        return 0;

    const int n = choice->choices.size();
    // n is the number of choices; the next index and its normalised value come from the stepping
    // helpers.
    const int next = nextChoiceIndex (choice->getIndex(), n);
    setInOneGesture (*parameter, choiceIndexToNormalised (next, n));
    return next;
}

void ParameterDoor::addListener (const std::vector<juce::String>& ids, juce::AudioProcessorValueTreeState::Listener& listener)
{
    // Unknown ids are skipped, so the state is never asked to listen to a parameter it lacks.
    for (const auto& id : ids)
        if (state.getParameter (id) != nullptr)
            state.addParameterListener (id, &listener);
}

void ParameterDoor::removeListener (const std::vector<juce::String>& ids, juce::AudioProcessorValueTreeState::Listener& listener)
{
    for (const auto& id : ids)
        state.removeParameterListener (id, &listener);
}

//==============================================================================
PluginFlags::PluginFlags (TrovanelloAudioProcessor& p) : processor (p)
{
}

bool PluginFlags::isDeltaListen() const noexcept { return processor.isDeltaListen(); }
void PluginFlags::setDeltaListen (bool on) noexcept { processor.setDeltaListen (on); }
bool PluginFlags::areShortcutsEnabled() const noexcept { return processor.getUiShortcutsEnabled(); }
void PluginFlags::setShortcutsEnabled (bool enabled) noexcept { processor.setUiShortcutsEnabled (enabled); }
bool PluginFlags::isAdvancedPanelOpen() const noexcept { return processor.getUiAdvPanelOpen(); }
void PluginFlags::setAdvancedPanelOpen (bool open) noexcept { processor.setUiAdvPanelOpen (open); }
int PluginFlags::totalInputChannels() const { return processor.getTotalNumInputChannels(); }
int PluginFlags::totalOutputChannels() const { return processor.getTotalNumOutputChannels(); }
juce::uint32 PluginFlags::stateChangeCounter() const noexcept { return processor.getStateChangeCounter(); }

bool PluginFlags::isStereoLayout() const
{
    // Only exactly two in and two out counts as stereo; a 1-in, 2-out layout does not.
    return totalInputChannels() == 2 && totalOutputChannels() == 2;
}

void PluginFlags::announcePresetLoaded()
{
    // All three change flags are set, so the host refreshes latency, parameter texts and program
    // together after a load.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                     .withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true));
}
