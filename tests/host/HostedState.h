#pragma once

// A hosted instance prepared as a host opening a project has it.

#include "HostedPlugin.h"

#include <memory>

namespace trovanello::test
{
struct PreparedPlugin
{
    HostedPlugin plugin;
    bool defaultPresetLoaded = false;

    // Drive is set after the default preset, unless negative.
    explicit PreparedPlugin (float drive = -1.0f)
    {
        if (plugin.instance == nullptr)
            return;

        plugin.instance->prepareToPlay (48000.0, 512);
        // A fresh instance loads its default preset shortly after it is first prepared.
        defaultPresetLoaded = plugin.waitForDefaultPreset();

        if (drive >= 0.0f)
            setDrive (drive);
    }

    ~PreparedPlugin()
    {
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
    }

    juce::AudioPluginInstance& operator*() const { return *plugin.instance; }

    void setDrive (float normalised)
    {
        set (*plugin.byName ("Drive"), normalised);
    }

    // A host hands parameter changes to the plug-in's processing with the next block.
    void set (juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.setValueNotifyingHost (normalised);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.instance->processBlock (buffer, midi);
    }

    void restore (const juce::MemoryBlock& hostState) const
    {
        plugin.instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }
};
} // namespace trovanello::test
