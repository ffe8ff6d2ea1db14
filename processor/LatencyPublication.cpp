#include "processor/PluginProcessor.h"

// Message thread: reports a latency the audio thread published for the current preparation.
// A read that collides with a write, or a preparation that moved on meanwhile, is retried on
// the next poll or settled from the last published value.
void TrovanelloAudioProcessor::applyPublishedLatency()
{
    LatencyRecord first;
    if (! latencyPublication.read (first) || first.changeId == 0 || ! isPrepared.load()
        || first.prepareGeneration != prepareGenerationCounter.load())
        return;

    LatencyRecord second;
    if (! latencyPublication.read (second) || second != first)
    {
        messagePoller.raise();
        return;
    }

    if (first.latency != latencyReportedToHost.load())
    {
        if (first.latency != getLatencySamples())
            setLatencySamples (first.latency);   // the framework tells the host

        latencyReportedToHost.store (first.latency);
    }

    if (! isPrepared.load() || prepareGenerationCounter.load() != first.prepareGeneration)
    {
        syncLatencyToHost();
        return;
    }

    LatencyRecord third;
    if (latencyPublication.read (third) && third == first)
        return;

    syncLatencyToHost();
    messagePoller.raise();
}

void TrovanelloAudioProcessor::syncLatencyToHost()
{
    for (int round = 0; round < 3; ++round)
    {
        if (! isPrepared.load())
            return;

        const auto generation = prepareGenerationCounter.load();
        const auto latency = latestPublishedLatency.load();

        if (latency != getLatencySamples())
            setLatencySamples (latency);

        latencyReportedToHost.store (latency);

        if (isPrepared.load() && prepareGenerationCounter.load() == generation)
            return;
    }
}
