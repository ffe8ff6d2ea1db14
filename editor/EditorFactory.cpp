// The processor's editor factory lives with the window, so the processor includes nothing above it.

#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* TrovanelloAudioProcessor::createEditor()
{
    comparison().loadDefaultPresetOnce();
    return new TrovanelloAudioProcessorEditor (*this);
}
