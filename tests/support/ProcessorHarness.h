#pragma once

// Drives the processor the way a host wrapper does: bus layout, rate and block size, a play
// head, processBlock under the callback lock, and a pumped message loop for the timers.

#include "processor/PluginProcessor.h"
#include "support/MessagePumping.h"

#include <memory>

namespace trovanello::test
{
class TestPlayHead : public juce::AudioPlayHead
{
public:
    enum class Mode { noPosition, stopped, playing };

    Mode mode = Mode::noPosition;
    juce::int64 samplePosition = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (mode == Mode::noPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (mode == Mode::playing);
        info.setTimeInSamples (samplePosition);
        return info;
    }
};

class ProcessorHarness
{
public:
    ProcessorHarness() : processor (std::make_unique<TrovanelloAudioProcessor>())
    {
        processor->setPlayHead (&playHead);
    }

    ~ProcessorHarness()
    {
        if (processor != nullptr)
        {
            processor->releaseResources();
            processor->setPlayHead (nullptr);
        }
    }

    TrovanelloAudioProcessor& operator*() const noexcept { return *processor; }
    TrovanelloAudioProcessor* operator->() const noexcept { return processor.get(); }

    bool setChannels (int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor->setBusesLayout (layout);
    }

    void prepare (double sampleRate, int blockSize, int channels = 2)
    {
        setChannels (channels);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        midi.clear();
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->processBlock (buffer, midi);
        if (playHead.mode == TestPlayHead::Mode::playing)
            playHead.samplePosition += buffer.getNumSamples();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* p = processor->valueTreeState.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    // Sets a parameter by its plain value, as a host automation write would.
    void setParameter (const juce::String& id, float plainValue) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float plainValue (const juce::String& id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    std::unique_ptr<TrovanelloAudioProcessor> processor;
    TestPlayHead playHead;

    // Kept across blocks as a host keeps it: the first buffer built in a process registers the
    // framework's leak counter, which allocates, and a test counting allocations in process()
    // must not see that.
    juce::MidiBuffer midi;
};
} // namespace trovanello::test
