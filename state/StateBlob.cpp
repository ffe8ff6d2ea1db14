#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TrovanelloAudioProcessor::setStateInformation (const void*, int)
{
    // Restoring comes with the A/B state; until then a saved state is ignored.
}
