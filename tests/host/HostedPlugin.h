#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
};
} // namespace trovanello::test
