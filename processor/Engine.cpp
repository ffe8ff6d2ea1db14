#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock (stateLock);

    if (! defaultPresetHandled.load())
        defaultPresetTimer.startTimer (1);

    isPrepared.store (false);
    latencyPublication.currentPrepareGeneration.store (latencyPublication.prepareGeneration.fetch_add (1) + 1);
    switchBusy.store (true);
    messagePoller.clearRequest();

    if (! slotsCaptured.load())
    {
        captureLiveState (0);
        captureLiveState (1);
        slotsCaptured.store (true);
    }

    preparedSampleRate = sampleRate > 0.0 ? static_cast<double> (static_cast<float> (sampleRate)) : 44100.0;
    preparedChannels = juce::jmax (1, getTotalNumOutputChannels());
    preparedBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 8192);

    setLatencySamples (0);

    if (dryBuffer.getNumChannels() != preparedChannels || dryBuffer.getNumSamples() != preparedBlockSize)
        dryBuffer.setSize (preparedChannels, preparedBlockSize);
    for (auto* buffer : { &ceilingPerSample, &drivePerSample, &autoGainPerSample, &msPostPerSample,
                          &midPerSample, &sidePerSample, &outputPerSample })
        buffer->assign (static_cast<size_t> (preparedBlockSize), 0.0f);

    for (auto& value : gainReductionDb)
        value.store (0.0f);
    for (auto& value : outputPeakDb)
        value.store (-100.0f);

    transportStopSeen.store (true);
    isPrepared.store (true);
    switchBusy.store (false);
}

void TrovanelloAudioProcessor::releaseResources()
{
    isPrepared.store (false);
    latencyPublication.prepareGeneration.fetch_add (1);
    switchBusy.store (false);
}

void TrovanelloAudioProcessor::reset()
{
    if (! isPrepared.load())
        return;
    transportStopSeen.store (false);
}

void TrovanelloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numSamples < 1 || numChannels < 1 || ! isPrepared.load (std::memory_order_acquire))
        return;
    if (preparedBlockSize <= 0 || preparedChannels <= 0 || numChannels != preparedChannels)
        return;
    if (dryBuffer.getNumChannels() < numChannels || dryBuffer.getNumSamples() < juce::jmin (preparedBlockSize, numSamples))
        return;

    // The audio path joins here; until then the input passes through untouched.
}
