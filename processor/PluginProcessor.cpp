/*
 * Connects host calls to the engine and keeps everything the host must be told off the audio
 * thread. prepareToPlay and releaseResources advance a preparation generation, processBlock reads
 * the transport and hands the buffer to the engine, and the engine reads parameters and reports
 * back through EngineConnection. Latency records and oversampling write-back requests are
 * published on the audio thread and raise messagePoller; the message-thread poll then reports them
 * to the host. Parameter listeners feed the comparison state, and host state save and load go
 * through the state blob together with the two editor flags.
 */
#include "processor/PluginProcessor.h"

#include "processor/HostParameter.h"
#include "state/StateBlob.h"

TrovanelloAudioProcessor::TrovanelloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, ParameterStateType, createParameterLayout()),
      messagePoller ([this] { pollMessageThread(); })
{
    presetManager = std::make_unique<PresetManager> (valueTreeState, "TROVANELLO");
    // ComparisonState takes a reference to *presetManager, so the preset manager must be built
    // first.
    comparisonState = std::make_unique<ComparisonState> (valueTreeState, *presetManager, stateReloadPending,
                                                         [this] { messagePoller.raise(); });

    // Caches one atomic pointer per parameter. An id missing from the layout leaves nullptr, which
    // getRawValue reads as 0 and readEngineParameterValues leaves at the field's default.
    for (size_t i = 0; i < HostParameterIds.size(); ++i)
        rawParameterValues[i] = valueTreeState.getRawParameterValue (HostParameterIds[i]);

    addParameterListeners();
    comparisonState->captureInitialState();

    meterFeed.outputChannels.store (getTotalNumOutputChannels());
    // Starts the message-thread poll at a 16 ms interval.
    messagePoller.startTimer (16);
}

TrovanelloAudioProcessor::~TrovanelloAudioProcessor()
{
    // Both timers stop before anything is released, so neither the poll nor the default-preset
    // callback runs against state being torn down.
    messagePoller.stopTimer();
    messagePoller.clearRequest();
    defaultPresetTimer.stopTimer();

    releaseResources();
    oversamplingWriteBackPending.store (false);
    messagePoller.clearRequest();

    // Listeners go before the members are destroyed, so parameterChanged cannot reach a destroyed
    // comparisonState.
    removeParameterListeners();
    engine.freeBuffers();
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

bool TrovanelloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only mono or stereo output is accepted, and the input must match it exactly; for example,
    // mono in with stereo out is refused.
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void TrovanelloAudioProcessor::numChannelsChanged()
{
    meterFeed.outputChannels.store (getTotalNumOutputChannels());
}

//==============================================================================
void TrovanelloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Held for the whole preparation. juce::CriticalSection is re-entrant, so
    // scheduleDefaultPresetLoad can take the same lock again.
    const juce::ScopedLock lock (comparison().getStateLock());

    scheduleDefaultPresetLoad();

    // While this is false, processBlock returns at once and applyPublishedLatency ignores records.
    isPrepared.store (false);
    // fetch_add returns the old value. If the counter is 4, it becomes 5 and the current
    // generation is 5. releaseResources later moves only the counter to 6, so records tagged 5
    // stop matching.
    currentPrepareGeneration.store (prepareGenerationCounter.fetch_add (1) + 1);
    messagePoller.clearRequest();

    comparison().captureSlotsIfNeverCaptured();

    engine.prepare (sampleRate, getTotalNumOutputChannels(), maximumExpectedSamplesPerBlock,
                    (int) getRawValue (RawParam::oversampling));
    // The choice just prepared is the one the host shows: a write-back left by an abandoned
    // switch would otherwise change it at the next unrelated poll.
    oversamplingWriteBackPending.store (false);

    // Latency is reported synchronously here. Both the published and the reported values are set
    // to it, so the next poll finds nothing new.
    const auto latency = engine.getReportedLatency();
    latestPublishedLatency.store (latency);
    setLatencySamples (latency);
    latencyReportedToHost.store (latency);

    // A stopped state is assumed, so the first playing block after preparation resets the engine.
    transportStopSeen.store (true);
    isPrepared.store (true);
}

void TrovanelloAudioProcessor::releaseResources()
{
    isPrepared.store (false);
    // Records published under the old generation are ignored from now on.
    prepareGenerationCounter.fetch_add (1);
    // A reload the engine has not yet consumed through consumeStateReload is dropped.
    stateReloadPending.store (false);
    engine.release();
    latestPublishedLatency.store (0);
    // changeId 0 marks a record that applyPublishedLatency always skips.
    latencyPublication.write ({ currentPrepareGeneration.load(), 0, 0 });
}

void TrovanelloAudioProcessor::reset()
{
    // A reset before preparation is ignored. Clearing transportStopSeen stops the next playing
    // block from resetting the engine a second time.
    if (! isPrepared.load())
        return;

    engine.reset();
    transportStopSeen.store (false);
}

TransportState TrovanelloAudioProcessor::readTransport() noexcept
{
    TransportState transport = 0;
    // The result is 0 without a playhead or position, 1 when stopped, and 2 when playing or
    // recording.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            transport = (position->getIsPlaying() || position->getIsRecording()) ? 2 : 1;
    return transport;
}

void TrovanelloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    // Empty buffers and an unprepared engine return with the buffer left as the host passed it.
    if (numSamples < 1 || numChannels < 1 || ! isPrepared.load (std::memory_order_acquire))
        return;
    if (! engine.canRun (numChannels, numSamples))
        return;

    // Transport: a start after a stop begins from clean DSP state.
    const auto transport = readTransport();
    meterFeed.transportState.store (transport, std::memory_order_relaxed);
    ++transportPollBlockCounter;

    // Blocks that are stopped, then playing, then playing again: the stopped block sets the flag,
    // the first playing block's exchange returns true and resets the engine once, and the later
    // playing blocks see false.
    if (transport == 1)
        transportStopSeen.store (true, std::memory_order_relaxed);
    else if (transport == 2 && transportStopSeen.exchange (false))
        engine.reset();

    engine.process (buffer);
}

void TrovanelloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The wrapper calls this instead of processBlock while the host's bypass button is on. The
    // host still delays the track by the reported latency, so the input must come out delayed by
    // it, with the same crossfade as the plug-in's own "Bypass" and without touching that parameter.
    hostBypassEngaged = true;
    // The flag is read through readSettings during engine.process. Only the audio thread touches
    // it, so it is a plain bool.
    processBlock (buffer, midi);
    hostBypassEngaged = false;
}

//==============================================================================
// What the engine reads from the parameters.
double TrovanelloAudioProcessor::currentRate() const noexcept
{
    const auto rate = getSampleRate();
    // Falls back to 44100 while the host has not yet supplied a rate, which getSampleRate reports
    // as 0.
    return rate > 0.0 ? rate : 44100.0;
}

EngineParameterValues TrovanelloAudioProcessor::readEngineParameterValues() const noexcept
{
    // A missing parameter keeps the neutral default of the field.
    EngineParameterValues v;
    auto read = [this] (RawParam which, float& field)
    {
        if (const auto* p = rawParameterValues[static_cast<size_t> (which)])
            field = p->load (std::memory_order_relaxed);
    };

    read (RawParam::input, v.input);
    read (RawParam::output, v.output);
    read (RawParam::ceiling, v.ceiling);
    read (RawParam::drive, v.drive);
    read (RawParam::midVolume, v.midVolume);
    read (RawParam::sideVolume, v.sideVolume);
    read (RawParam::msPostClip, v.msPostClip);
    read (RawParam::outputHPF, v.outputHpf);
    read (RawParam::outputLPF, v.outputLpf);
    read (RawParam::bypass, v.bypass);

    // The host's bypass button takes the same latency-aligned path as the plug-in's own "Bypass".
    if (hostBypassEngaged)
        v.bypass = 1.0f;

    return v;
}

EngineSettings TrovanelloAudioProcessor::EngineConnection::readSettings() noexcept
{
    EngineSettings s;
    s.values = owner.readEngineParameterValues();
    // Rounded and clamped, so a raw 2.6 becomes 3 when at least four modes exist. A missing
    // parameter gives -1.
    s.clipMode = owner.rawParameterValues[static_cast<size_t> (RawParam::clipMode)] != nullptr
                     ? juce::jlimit (0, DspTuning::kNumModes - 1, (int) std::lround (owner.getRawValue (RawParam::clipMode)))
                     : -1;
    s.safeLimiterMode = (int) owner.getRawValue (RawParam::safeLimiterMode);
    s.dualMono = owner.getRawValue (RawParam::dualMono) > 0.5f;
    s.deltaListen = owner.deltaListen.load (std::memory_order_relaxed);
    // The watchdog is paused during offline rendering and while either bypass is on.
    s.watchdogPaused = owner.isNonRealtime() || s.values.bypass > 0.5f;   // the host's bypass included
    s.hostRate = owner.currentRate();
    return s;
}

//==============================================================================
// Live oversampling switch: what it needs from the plug-in.
int TrovanelloAudioProcessor::EngineConnection::requestedChoice() noexcept
{
    return (int) owner.getRawValue (RawParam::oversampling);
}

bool TrovanelloAudioProcessor::EngineConnection::consumeStateReload() noexcept
{
    // The exchange makes each pending reload reach the engine only once.
    return owner.stateReloadPending.exchange (false);
}

void TrovanelloAudioProcessor::EngineConnection::publishLatency (int latency, std::uint64_t changeId) noexcept
{
    owner.publishLatency (latency, changeId);
}

int TrovanelloAudioProcessor::EngineConnection::latencyReportedToHost() noexcept
{
    return owner.latencyReportedToHost.load (std::memory_order_relaxed);
}

void TrovanelloAudioProcessor::EngineConnection::requestWriteBack (int choice) noexcept
{
    // The index is stored before the pending flag, so a message thread that sees the flag also
    // sees the index.
    owner.oversamplingWriteBackIndex.store (choice);
    owner.oversamplingWriteBackPending.store (true);
    owner.messagePoller.raise();
}

std::uint32_t TrovanelloAudioProcessor::EngineConnection::writeBacksApplied() noexcept
{
    return owner.oversamplingWriteBacksApplied.load();
}

void TrovanelloAudioProcessor::publishLatency (int latency, std::uint64_t changeId) noexcept
{
    // A negative latency is reported as 0.
    latency = juce::jmax (latency, 0);
    latestPublishedLatency.store (latency, std::memory_order_relaxed);
    // The record carries the preparation generation, so the message thread can drop records from
    // an earlier preparation.
    latencyPublication.write ({ currentPrepareGeneration.load (std::memory_order_relaxed), changeId, latency });
    messagePoller.raise();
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
    // The exchange applies each request once. prepareToPlay clears a request left by an abandoned
    // switch.
    if (! oversamplingWriteBackPending.exchange (false))
        return;

    // Clamped to 0..2, then normalised: with three choices, index 2 maps to 1.0 and index 1 to
    // 0.5. With fewer than two choices the value is 0.
    const auto index = juce::jlimit (0, 2, static_cast<int> (oversamplingWriteBackIndex.load()));
    auto* parameter = valueTreeState.getParameter ("Oversampling");
    if (const auto* choice = heldChoice (parameter))
    {
        const auto numChoices = choice->choices.size();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (numChoices < 2 ? 0.0f : static_cast<float> (index) / static_cast<float> (numChoices - 1));
        parameter->endChangeGesture();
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
    // A failed read, a changeId of 0, an unprepared state or a stale generation leaves the host
    // value as it is.
    if (! latencyPublication.read (first) || first.changeId == 0 || ! isPrepared.load()
        || first.prepareGeneration != prepareGenerationCounter.load())
        return;

    // A second identical read confirms that the first was not torn by a concurrent write.
    // Otherwise the poll is retried.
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

    // The preparation changed while reporting, so the host is settled from latestPublishedLatency
    // instead.
    if (! isPrepared.load() || prepareGenerationCounter.load() != first.prepareGeneration)
    {
        syncLatencyToHost();
        return;
    }

    LatencyRecord third;
    // If the record is unchanged, a newer publication has not arrived. Otherwise the latest value
    // is synced and another poll is requested.
    if (latencyPublication.read (third) && third == first)
        return;

    syncLatencyToHost();
    messagePoller.raise();
}

void TrovanelloAudioProcessor::syncLatencyToHost()
{
    // Up to three rounds. A round that sees the generation or prepared state change during it is
    // repeated; after the third round the last value stays.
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
    // Only parameters present in the layout get a listener.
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

    // A 1 ms one-shot defers the default preset to the message thread, outside prepareToPlay.
    if (comparisonState->isDefaultPresetPending())
        defaultPresetTimer.startTimer (1);
}

void TrovanelloAudioProcessor::DefaultPresetTimer::timerCallback()
{
    // Stopping first makes the timer fire only once.
    stopTimer();
    owner.comparison().loadDefaultPresetOnce();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TrovanelloAudioProcessor();
}
