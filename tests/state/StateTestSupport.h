#pragma once

#include "support/ProcessorHarness.h"
#include "support/ReferenceHeavyDocuments.h"
#include "tests/state/ParameterStateHolder.h"

#include "state/BaselineSnapshot.h"
#include "state/ParameterCompare.h"
#include "state/SlotTrees.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace trovanello::test
{
// The shipped default preset's values, as a fixture on disk.
inline juce::String defaultPresetText()
{
    return presetText ({ { "Bypass", "0.0" }, { "Input", "0.0" }, { "Output", "0.0" }, { "MidVolume", "0.0" },
                         { "SideVolume", "0.0" }, { "MSPostClip", "0.0" }, { "SafeLimiterMode", "1.0" },
                         { "Oversampling", "0.0" }, { "Ceiling", "0.0" }, { "Drive", "0.0" }, { "ClipMode", "0.0" },
                         { "DualMono", "0.0" }, { "OutputHPF", "0.0" }, { "OutputLPF", "20000.0" } });
}

// The default preset's text with some values replaced (plain values as written in a file).
inline juce::String defaultPresetTextWith (const std::map<juce::String, juce::String>& changed)
{
    auto text = defaultPresetText();
    for (const auto& [id, value] : changed)
    {
        const auto entry = "id=\"" + id + "\" value=\"";
        const auto start = text.indexOf (entry) + entry.length();
        text = text.substring (0, start) + value + text.substring (text.indexOfChar (start, '"'));
    }
    return text;
}

inline juce::File writePreset (TrovanelloAudioProcessor& processor, const juce::String& relativePath, const juce::String& text)
{
    auto file = processor.presetManager->getPresetsRoot().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

inline juce::MemoryBlock binaryXml (const juce::XmlElement& element)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);
    return block;
}

inline juce::MemoryBlock binaryXml (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    return binaryXml (*xml);
}

inline juce::MemoryBlock saveState (TrovanelloAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (TrovanelloAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Plain value of a parameter inside a slot block; NaN when the block or the entry is missing.
inline float valueInBlock (const juce::MemoryBlock& block, const juce::String& id)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml != nullptr)
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return (float) child->getDoubleAttribute ("value");

    return std::numeric_limits<float>::quiet_NaN();
}

inline juce::String liveTreeText (TrovanelloAudioProcessor& processor)
{
    return processor.valueTreeState.copyState().toXmlString();
}

// The mask a slot's values call for against its baseline, worked out from what the slot plays
// with: the live values for the active slot, the parked block's for the other, with the global
// "Bypass"; 0 without a baseline.
inline juce::uint32 maskTheValuesCallFor (TrovanelloAudioProcessor& processor, int slot)
{
    auto& comparison = processor.comparison();
    auto& state = processor.valueTreeState;

    if (! comparison.slotHasBaseline (slot))
        return 0;

    TrackedValues values {};

    if (slot == comparison.activeSlot())
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = state.getParameter (TrackedParameterIds[i])->getValue();
    }
    else
    {
        values = trackedValuesOfTree (decodeSlotBlock (comparison.getStoredSlotState (slot), ParameterStateType), state);
        values[(size_t) findTrackedIndex ("Bypass")] = state.getParameter ("Bypass")->getValue();
    }

    const auto baseline = comparison.getSlotBaselineValues (slot);
    juce::uint32 mask = 0;

    for (size_t i = 0; i < values.size(); ++i)
        if (! parameterValuesEqual (state, TrackedParameterIds[i], values[i], baseline[i]))
            mask |= 1u << i;

    return mask;
}

// Both slots' marks are what their values call for: the poll has run since the last change.
inline bool marksFollowValues (TrovanelloAudioProcessor& processor)
{
    auto& comparison = processor.comparison();
    return comparison.getSlotDirtyMask (0) == maskTheValuesCallFor (processor, 0)
        && comparison.getSlotDirtyMask (1) == maskTheValuesCallFor (processor, 1);
}

// What a host hears from a processor: parameter changes by host index, and change notices.
struct HostNotifications : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++parameterChanges[index];
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        details.push_back (d);
    }

    std::map<int, int> parameterChanges;
    std::vector<ChangeDetails> details;
};

// What the processing side hears of "Bypass": every change the parameter state passes on.
struct BypassListener : public juce::AudioProcessorValueTreeState::Listener
{
    explicit BypassListener (juce::AudioProcessorValueTreeState& s) : state (s) { state.addParameterListener ("Bypass", this); }
    ~BypassListener() override { state.removeParameterListener ("Bypass", this); }

    void parameterChanged (const juce::String&, float) override { changes.fetch_add (1); }

    juce::AudioProcessorValueTreeState& state;
    std::atomic<int> changes { 0 };
};
} // namespace trovanello::test
