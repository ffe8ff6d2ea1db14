/*
 * Binds the button both ways: parameter changes set the toggle silently through the attachment
 * callback (0.5 or more reads as on), and clicks write back as complete gestures.
 */
#include "editor/QuietButtonAttachment.h"

QuietButtonAttachment::QuietButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b),
      attachment (parameter, [this] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

QuietButtonAttachment::~QuietButtonAttachment()
{
    button.removeListener (this);
}

void QuietButtonAttachment::buttonClicked (juce::Button*)
{
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
