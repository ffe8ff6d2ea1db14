#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::captureSlotBaseline (int slot)
{
    const auto index = static_cast<size_t> (slot == 0 ? 0 : 1);
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter (parameterIds[i]))
            baselineValues[index][i].store (parameter->getValue());
}

void TrovanelloAudioProcessor::parameterChanged (const juce::String&, float)
{
    dirtyRecomputeRequested.store (true);
    messagePoller.raise();
}

void TrovanelloAudioProcessor::recomputeActiveSlotDirtyMask()
{
    if (! dirtyRecomputeRequested.exchange (false))
        return;

    const juce::ScopedLock lock (stateLock);
    const auto slot = static_cast<size_t> (isStateA.load() ? 0 : 1);

    juce::uint32 mask = 0;
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter (parameterIds[i]))
            if (parameter->getValue() != baselineValues[slot][i].load())
                mask |= 1u << i;

    slotDirtyMask[slot].store (mask);
    const bool dirty = mask != 0;
    if (slotDirty[slot].exchange (dirty) != dirty)
        signalStateChange();
}
