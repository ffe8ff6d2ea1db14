#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::captureLiveState (int slot)
{
    juce::MemoryBlock block;
    if (auto xml = valueTreeState.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    const juce::SpinLock::ScopedLockType lock (slotStateSpin);
    slotState[static_cast<size_t> (slot == 0 ? 0 : 1)] = std::move (block);
}
