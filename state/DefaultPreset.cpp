#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::loadDefaultPresetOnce()
{
    defaultPresetHandled.store (true);
}

void TrovanelloAudioProcessor::DefaultPresetTimer::timerCallback()
{
    stopTimer();
    owner.loadDefaultPresetOnce();
}
