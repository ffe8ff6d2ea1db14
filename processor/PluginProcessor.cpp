#include "processor/PluginProcessor.h"

#include "state/StateBlob.h"

TrovanelloAudioProcessor::TrovanelloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, ParameterStateType, createParameterLayout()),
      messagePoller ([this] { pollMessageThread(); })
{
    presetManager = std::make_unique<PresetManager> (valueTreeState, "TROVANELLO");
    comparisonState = std::make_unique<ComparisonState> (valueTreeState, *presetManager, stateReloadPending,
                                                         [this] { messagePoller.raise(); });

    for (size_t i = 0; i < HostParameterIds.size(); ++i)
        rawParameterValues[i] = valueTreeState.getRawParameterValue (HostParameterIds[i]);

    addParameterListeners();
    comparisonState->captureInitialState();

    messagePoller.startTimer (16);
}

TrovanelloAudioProcessor::~TrovanelloAudioProcessor()
{
    messagePoller.stopTimer();
    messagePoller.clearRequest();
    defaultPresetTimer.stopTimer();

    releaseResources();
    oversamplingWriteBackPending.store (false);
    messagePoller.clearRequest();

    removeParameterListeners();
    destroyRunTimeState();
}

void TrovanelloAudioProcessor::destroyRunTimeState()
{
    dryBuffer.setSize (0, 0);
    for (auto* buffer : { &ceilingPerSample, &drivePerSample, &autoGainPerSample, &msPostPerSample,
                          &midPerSample, &sidePerSample, &outputPerSample })
    {
        buffer->clear();
        buffer->shrink_to_fit();
    }
}

const juce::String TrovanelloAudioProcessor::getName() const
{
    return "TROVANELLO";
}

const juce::String TrovanelloAudioProcessor::getProgramName (int)
{
    // VST3 hosts show a one-entry program list and validators refuse an unnamed program.
    return "Default";
}

juce::AudioProcessorEditor* TrovanelloAudioProcessor::createEditor()
{
    comparisonState->loadDefaultPresetOnce();
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TrovanelloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void TrovanelloAudioProcessor::pollMessageThread()
{
    applyPublishedLatency();
    applyOversamplingWriteBack();
    comparisonState->recomputeActiveSlotDirtyMask();
}

void TrovanelloAudioProcessor::applyOversamplingWriteBack()
{
    if (! oversamplingWriteBackPending.exchange (false))
        return;

    const auto index = juce::jlimit (0, 2, static_cast<int> (oversamplingWriteBackIndex.load()));
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (valueTreeState.getParameter ("Oversampling"));
    if (choice != nullptr)
    {
        const auto numChoices = choice->choices.size();
        choice->beginChangeGesture();
        choice->setValueNotifyingHost (numChoices < 2 ? 0.0f : static_cast<float> (index) / static_cast<float> (numChoices - 1));
        choice->endChangeGesture();
    }

    // Tells the audio thread the host now shows the written-back choice.
    oversamplingWriteBacksApplied.fetch_add (1);
}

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

void TrovanelloAudioProcessor::addParameterListeners()
{
    for (const auto* id : TrackedParameterIds)
        if (valueTreeState.getParameter (id) != nullptr)
            valueTreeState.addParameterListener (id, this);
}

void TrovanelloAudioProcessor::removeParameterListeners()
{
    for (const auto* id : TrackedParameterIds)
        valueTreeState.removeParameterListener (id, this);
}

// Runs on whichever thread changed the parameter, the audio thread included.
void TrovanelloAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    comparisonState->parameterChanged (parameterID);
}

//==============================================================================
void TrovanelloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeStateBlob (*comparisonState, { uiAdvPanelOpen, uiShortcutsEnabled }, destData);
}

void TrovanelloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SavedEditorFlags flags { uiAdvPanelOpen, uiShortcutsEnabled };
    readStateBlob (data, sizeInBytes, *comparisonState, flags);
}

void TrovanelloAudioProcessor::scheduleDefaultPresetLoad()
{
    const juce::ScopedLock lock (comparisonState->getStateLock());

    if (comparisonState->isDefaultPresetPending())
        defaultPresetTimer.startTimer (1);
}

void TrovanelloAudioProcessor::DefaultPresetTimer::timerCallback()
{
    stopTimer();
    owner.comparison().loadDefaultPresetOnce();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TrovanelloAudioProcessor();
}
