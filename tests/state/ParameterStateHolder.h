/*
 * A test-only processor that owns the plug-in's parameter tree, built from createParameterLayout
 * under the root tag "TROVANELLOParams", with no audio engine behind it. Tests read values through
 * plain, set them through setPlain, and compare liveTreeText before and after an operation.
 * presetText builds preset file text in the same PARAM layout for those tests to load.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterLayout.h"

// The plug-in's parameter state without the engine, for tests of the preset and tree code.
class ParameterStateHolder final : public juce::AudioProcessor
{
public:
    // Stereo in and out, and no undo manager is given to the tree.
    ParameterStateHolder()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, nullptr, "TROVANELLOParams", createParameterLayout())
    {
    }

    // The live tree as text, to see that a refused operation changed nothing.
    juce::String liveTreeText()
    {
        return state.copyState().toXmlString();
    }

    float plain (const juce::String& id)
    {
        // Reads the parameter's value in plain units, not in the 0 to 1 range.
        return state.getRawParameterValue (id)->load();
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = state.getParameter (id);
        // Converts the plain value to 0 to 1 first, then sets it in a way that notifies the host
        // and listeners.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const juce::String getName() const override { return "holder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Both are empty: the holder's state lives only in state.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The one parameter tree that every accessor above reads and writes.
    juce::AudioProcessorValueTreeState state;
};

// A preset file's text from (id, value) pairs, as the plug-in writes them.
inline juce::String presetText (std::initializer_list<std::pair<const char*, const char*>> entries,
                                const juce::String& rootTag = "TROVANELLOParams")
{
    // The text starts with the XML declaration and a blank line, then the root tag.
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<" + rootTag + ">\n");

    // Each pair becomes one indented PARAM line, with the id and value inserted exactly as given.
    for (const auto& [id, value] : entries)
        text << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";

    return text + "</" + rootTag + ">\n";
}
