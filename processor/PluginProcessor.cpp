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
