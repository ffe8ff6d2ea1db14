#pragma once

// A hosted instance prepared as a host opening a project has it, and the host's own saved
// container around the plug-in's component state.

#include "HostedPlugin.h"

#include <memory>

namespace trovanello::test
{
// The host's own container: the component's state (the plug-in's blob) and the controller's.
struct HostState
{
    std::unique_ptr<juce::XmlElement> container;

    explicit HostState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        container = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock component() const
    {
        juce::MemoryBlock block;
        if (auto* child = container != nullptr ? container->getChildByName ("IComponent") : nullptr)
            block.fromBase64Encoding (child->getAllSubText());
        return block;
    }

    // The container with the component's state replaced, as a project file could hold it.
    juce::MemoryBlock withComponent (const juce::MemoryBlock& pluginState) const
    {
        juce::XmlElement copy (*container);
        if (auto* child = copy.getChildByName ("IComponent"))
        {
            child->deleteAllTextElements();
            child->addTextElement (pluginState.toBase64Encoding());
        }
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (copy, block);
        return block;
    }
};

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
