#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Binds a toggling button to a parameter as the framework's button attachment does, but a change
// that comes from the parameter (host automation, a preset, a shortcut) only sets the button's
// state: no click notification, so the button's listeners hear the user's own clicks alone.
class QuietButtonAttachment : private juce::Button::Listener
{
public:
    QuietButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~QuietButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (QuietButtonAttachment)
};
