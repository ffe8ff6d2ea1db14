#pragma once

#include "editor/QuietButtonAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class TrovanelloAudioProcessor;

// The processor's narrow doors as the window's parts use them. The processor outlives the
// window. The comparison state, the preset manager, the tuning block and the meter feed are
// handed to the parts as they are; these two cover the rest.

// The plug-in's parameters: bindings, plain values, gestures and listeners.
class ParameterDoor
{
public:
    explicit ParameterDoor (juce::AudioProcessorValueTreeState& state);

    // Binds a control to a parameter (nothing when the id is unknown) and tags it for the AAX
    // automation shortcut in every case.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> makeSliderAttachment (const juce::String& id, juce::Slider& slider);
    std::unique_ptr<QuietButtonAttachment> makeButtonAttachment (const juce::String& id, juce::Button& button);
    // Tags a control that has no attachment, so the host's automation shortcut still finds it.
    void tagControl (juce::Component& control, const juce::String& id);

    // The plain value of a parameter, or nothing when the id is unknown.
    std::optional<float> plainValue (const juce::String& id) const;
    juce::RangedAudioParameter* find (const juce::String& id) const;
    const juce::AudioParameterChoice* findChoice (const juce::String& id) const;

    // Sets a parameter the way a user's edit does: one gesture the host can record.
    static void setInOneGesture (juce::RangedAudioParameter& parameter, float normalised);
    // Moves a choice parameter to its next choice (wrapping) in one gesture; returns the new
    // index, 0 when the id is no choice.
    int stepChoice (const juce::String& id);

    // Registers a listener on every id the state knows; removes it from every id.
    void addListener (const std::vector<juce::String>& ids, juce::AudioProcessorValueTreeState::Listener& listener);
    void removeListener (const std::vector<juce::String>& ids, juce::AudioProcessorValueTreeState::Listener& listener);

private:
    juce::AudioProcessorValueTreeState& state;
};

// The processor's settings that the window shows and changes besides its parameters (none of
// them is saved with a preset), its bus layout and its state counter. Reads are safe on any thread.
class PluginFlags
{
public:
    explicit PluginFlags (TrovanelloAudioProcessor& processor);

    bool isDeltaListen() const noexcept;
    void setDeltaListen (bool on) noexcept;
    bool areShortcutsEnabled() const noexcept;
    void setShortcutsEnabled (bool enabled) noexcept;
    bool isAdvancedPanelOpen() const noexcept;
    void setAdvancedPanelOpen (bool open) noexcept;

    int totalInputChannels() const;
    int totalOutputChannels() const;
    // 2 inputs and 2 outputs.
    bool isStereoLayout() const;

    juce::uint32 stateChangeCounter() const noexcept;

    // Tells the host that latency, parameter texts and the program may have changed.
    void announcePresetLoaded();

private:
    TrovanelloAudioProcessor& processor;
};
