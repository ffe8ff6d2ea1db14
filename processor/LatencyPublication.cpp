#include "processor/PluginProcessor.h"

void TrovanelloAudioProcessor::applyPublishedLatency()
{
    // Nothing is published yet: latency is fixed at preparation.
}
