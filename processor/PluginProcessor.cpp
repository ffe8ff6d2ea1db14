#include "processor/PluginProcessor.h"

namespace
{
constexpr std::array<const char*, static_cast<size_t> (RawParam::count)> rawParameterIds {
    "Ceiling", "Drive", "ClipMode", "Oversampling", "DualMono", "MSPostClip", "Bypass",
    "SafeLimiterMode", "Input", "Output", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF"
};
} // namespace

TrovanelloAudioProcessor::TrovanelloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "TROVANELLOParams", createParameterLayout()),
      messagePoller ([this] { pollMessageThread(); })
{
    presetManager = std::make_unique<PresetManager> (valueTreeState, "TROVANELLO");

    for (size_t i = 0; i < rawParameterIds.size(); ++i)
        rawParameterValues[i] = valueTreeState.getRawParameterValue (rawParameterIds[i]);

    addParameterListeners();

    captureLiveState (0);
    captureLiveState (1);
    slotsCaptured.store (true);

    {
        const juce::SpinLock::ScopedLockType lock (slotInfoSpin);
        for (int slot = 0; slot < 2; ++slot)
        {
            slotPresetPath[(size_t) slot] = {};
            slotBaseline[(size_t) slot].reset();
        }
    }

    captureSlotBaseline (0);
    captureSlotBaseline (1);

    bool anyWasDirty = false;
    for (int slot = 0; slot < 2; ++slot)
    {
        slotDirtyMask[(size_t) slot].store (0);
        anyWasDirty = slotDirty[(size_t) slot].exchange (false) || anyWasDirty;
    }
    if (anyWasDirty)
        signalStateChange();

    meterFeed.outputChannels.store (getTotalNumOutputChannels());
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

juce::AudioProcessorEditor* TrovanelloAudioProcessor::createEditor()
{
    loadDefaultPresetOnce();
    return new juce::GenericAudioProcessorEditor (*this);
}

bool TrovanelloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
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
    const juce::ScopedLock lock (stateLock);

    scheduleDefaultPresetLoad();

    isPrepared.store (false);
    currentPrepareGeneration.store (prepareGenerationCounter.fetch_add (1) + 1);
    messagePoller.clearRequest();

    if (! slotsCaptured.load())
    {
        captureLiveState (0);
        captureLiveState (1);
        slotsCaptured.store (true);
    }

    engine.prepare (sampleRate, getTotalNumOutputChannels(), maximumExpectedSamplesPerBlock,
                    (int) getRawValue (RawParam::oversampling));

    const auto latency = engine.getReportedLatency();
    latestPublishedLatency.store (latency);
    setLatencySamples (latency);
    latencyReportedToHost.store (latency);

    transportStopSeen.store (true);
    isPrepared.store (true);
}

void TrovanelloAudioProcessor::releaseResources()
{
    isPrepared.store (false);
    // Records published under the old generation are ignored from now on.
    prepareGenerationCounter.fetch_add (1);
    stateReloadPending.store (false);
    engine.release();
    latestPublishedLatency.store (0);
    latencyPublication.write ({ currentPrepareGeneration.load(), 0, 0 });
}

void TrovanelloAudioProcessor::reset()
{
    if (! isPrepared.load())
        return;

    engine.reset();
    transportStopSeen.store (false);
}

TransportState TrovanelloAudioProcessor::readTransport() noexcept
{
    TransportState transport = 0;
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
    if (numSamples < 1 || numChannels < 1 || ! isPrepared.load (std::memory_order_acquire))
        return;
    if (! engine.canRun (numChannels, numSamples))
        return;

    // Transport: a start after a stop begins from clean DSP state.
    const auto transport = readTransport();
    meterFeed.transportState.store (transport, std::memory_order_relaxed);
    ++transportPollBlockCounter;

    if (transport == 1)
        transportStopSeen.store (true, std::memory_order_relaxed);
    else if (transport == 2 && transportStopSeen.exchange (false))
        engine.reset();

    engine.process (buffer);
}

//==============================================================================
// What the engine reads from the parameters.
double TrovanelloAudioProcessor::currentRate() const noexcept
{
    const auto rate = getSampleRate();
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
    return v;
}

EngineSettings TrovanelloAudioProcessor::EngineConnection::readSettings() noexcept
{
    EngineSettings s;
    s.values = owner.readEngineParameterValues();
    s.clipMode = owner.rawParameterValues[static_cast<size_t> (RawParam::clipMode)] != nullptr
                     ? juce::jlimit (0, DspTuning::kNumModes - 1, (int) std::lround (owner.getRawValue (RawParam::clipMode)))
                     : -1;
    s.safeLimiterMode = (int) owner.getRawValue (RawParam::safeLimiterMode);
    s.dualMono = owner.getRawValue (RawParam::dualMono) > 0.5f;
    s.deltaListen = owner.deltaListen.load (std::memory_order_relaxed);
    s.watchdogPaused = owner.isNonRealtime() || s.values.bypass > 0.5f;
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
    latency = juce::jmax (latency, 0);
    latestPublishedLatency.store (latency, std::memory_order_relaxed);
    latencyPublication.write ({ currentPrepareGeneration.load (std::memory_order_relaxed), changeId, latency });
    messagePoller.raise();
}

//==============================================================================
void TrovanelloAudioProcessor::pollMessageThread()
{
    applyPublishedLatency();
    applyOversamplingWriteBack();
    recomputeActiveSlotDirtyMask();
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

void TrovanelloAudioProcessor::addParameterListeners()
{
    for (size_t i = 0; i < TrackedParameterIds.size(); ++i)
    {
        parameterIds[i] = TrackedParameterIds[i];
        parameterIdHashes[i] = parameterIds[i].hashCode();
    }

    for (const auto& id : parameterIds)
        if (valueTreeState.getParameter (id) != nullptr)
            valueTreeState.addParameterListener (id, this);
}

void TrovanelloAudioProcessor::removeParameterListeners()
{
    for (const auto& id : parameterIds)
        valueTreeState.removeParameterListener (id, this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TrovanelloAudioProcessor();
}
