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
        juce::MemoryBlock hostState;
        instance->getStateInformation (hostState);
        const auto container = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = container != nullptr ? container->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};

        juce::MemoryBlock pluginState;
        pluginState.fromBase64Encoding (component->getAllSubText());
        const auto root = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        return root != nullptr ? root->getStringAttribute ("presetAPath") : juce::String();
    }

    // A fresh instance loads its default preset shortly after it is first prepared, on a message
    // thread: waits until it has, however busy the machine. False when it never came.
    bool waitForDefaultPreset() const
    {
        return pumpMessagesUntil ([this] { return presetKeyOfSlotA().isNotEmpty(); });
    }
};
} // namespace trovanello::test
