#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessagePumping.h"

#include <memory>

namespace trovanello::test
{
inline juce::File builtBundle()
{
    return juce::File (TROVANELLO_VST3_PATH);
}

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

// Scans and instantiates the built bundle through the framework's VST3 hosting.
struct HostedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    explicit HostedPlugin (double sampleRate = 48000.0, int blockSize = 512)
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::KnownPluginList known;
        known.scanAndAddFile (builtBundle().getFullPathName(), true, descriptions, *formats.getFormat (0));
        if (! descriptions.isEmpty())
            instance = formats.createPluginInstance (*descriptions.getFirst(), sampleRate, blockSize, error);
    }

    juce::AudioProcessorParameter* byName (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (256) == name)
                return p;
        return nullptr;
    }

    // The preset key slot A holds, read from the state the plug-in gives its host (which writes
    // it whole, under the lock a preset load holds); empty before the default preset.
    juce::String presetKeyOfSlotA() const
    {
        const auto root = pluginStateXml();
        return root != nullptr ? root->getStringAttribute ("presetAPath") : juce::String();
    }

    // The plug-in's own state, as the component's state its host keeps holds it; null when none.
    std::unique_ptr<juce::XmlElement> pluginStateXml() const
    {
        const auto component = HostState (*instance).component();
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    // A fresh instance loads its default preset shortly after it is first prepared, on a message
    // thread: waits until it has, however busy the machine. False when it never came.
    bool waitForDefaultPreset() const
    {
        return pumpMessagesUntil ([this] { return presetKeyOfSlotA().isNotEmpty(); });
    }
};
} // namespace trovanello::test
