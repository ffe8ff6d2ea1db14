// trovanello-render: loads a VST3 plug-in the way a DAW does and renders a WAV file through it.
//
//   trovanello-render [--plugin <bundle.vst3>] [--set <ParameterId>=<plain value>]... [--block N]
//                     <input.wav> <output.wav>
//
// Prints the sample peak in and out and the latency the plug-in reports.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <iostream>

namespace
{
struct Options
{
    juce::String pluginPath;
    juce::StringPairArray parameters;
    juce::StringArray parameterOrder;
    int blockSize = 512;
    juce::File input, output;
};

void printUsage()
{
    std::cerr << "usage: trovanello-render [--plugin <bundle.vst3>] [--set Id=value]... [--block N] <in.wav> <out.wav>\n";
}

bool parseArguments (const juce::StringArray& args, Options& options)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--plugin" && i + 1 < args.size())
            options.pluginPath = args[++i];
        else if (arg == "--set" && i + 1 < args.size())
        {
            const auto assignment = args[++i];
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
            if (id.isEmpty() || value.isEmpty() || ! assignment.containsChar ('='))
                return false;
            options.parameters.set (id, value);
            options.parameterOrder.addIfNotAlreadyThere (id);
        }
        else if (arg == "--block" && i + 1 < args.size())
            options.blockSize = args[++i].getIntValue();
        else if (arg.startsWith ("--"))
            return false;
        else
            positional.add (arg);
    }

    if (positional.size() != 2 || options.blockSize < 1 || options.blockSize > 65536)
        return false;

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (options.pluginPath.isEmpty())
        options.pluginPath = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                 .getChildFile (".vst3/TROVANELLO.vst3").getFullPathName();
    else
        options.pluginPath = juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath).getFullPathName();
    return true;
}


// VST3 hosting sees hashed parameter identifiers, so the plug-in's identifiers are matched
// through their display names.
juce::String displayNameFor (const juce::String& id)
{
    static const std::pair<const char*, const char*> names[] = {
        { "Bypass", "Bypass" }, { "Input", "In" }, { "Output", "Out" }, { "MidVolume", "Mid" },
        { "SideVolume", "Side" }, { "MSPostClip", "M/S Positioning" }, { "SafeLimiterMode", "Limiter Mode" },
        { "Oversampling", "Oversampling" }, { "Ceiling", "Ceiling" }, { "Drive", "Drive" }, { "ClipMode", "Mode" },
        { "DualMono", "Channel Mode (ignored in mono)" }, { "OutputHPF", "HPF" }, { "OutputLPF", "LPF" }
    };
    for (const auto& [identifier, name] : names)
        if (id == identifier)
            return name;
    return id;
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto name = displayNameFor (id);
    // The plug-in's own parameters come first; the wrapper's bypass is the last one.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));
    return peak;
}

juce::String decibels (float gain)
{
    return juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 2) + " dBFS";
}

int run (const Options& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << options.input.getFullPathName() << "\n";
        return 2;
    }

    const auto channels = static_cast<int> (juce::jlimit (1u, 2u, reader->numChannels));
    const auto length = static_cast<int> (juce::jmin<juce::int64> (reader->lengthInSamples, 1 << 28));
    const auto rate = reader->sampleRate;

    juce::AudioPluginFormatManager pluginFormats;
    pluginFormats.addFormat (new juce::VST3PluginFormat());
    juce::KnownPluginList known;
    juce::OwnedArray<juce::PluginDescription> found;
    known.scanAndAddFile (options.pluginPath, true, found, *pluginFormats.getFormat (0));
    if (found.isEmpty())
    {
        std::cerr << "no plug-in found at " << options.pluginPath << "\n";
        return 3;
    }

    juce::String error;
    auto plugin = pluginFormats.createPluginInstance (*found.getFirst(), rate, options.blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "cannot load plug-in: " << error << "\n";
        return 3;
    }

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        std::cerr << "plug-in refused a " << channels << "-channel layout\n";
        return 3;
    }

    plugin->setNonRealtime (true);

    // VST3 delivers the new values with the first processed block, where the plug-in would glide
    // to them from the defaults, and it reads its oversampling choice when it is prepared. So, as a
    // host loading a session does, let one silent block carry them in, then prepare again.
    juce::MidiBuffer midi;
    {
        // A fresh instance loads its default preset shortly after it is first prepared; let that
        // happen before our settings go in, or it would replace them.
        plugin->prepareToPlay (rate, options.blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        for (const auto& id : options.parameterOrder)
        {
            auto* parameter = findHostedParameter (*plugin, id);
            if (parameter == nullptr)
            {
                std::cerr << "unknown parameter " << id << "\n";
                return 4;
            }
            // Plain values go through the parameter's own text parser, which knows its range.
            const auto normalised = parameter->getValueForText (options.parameters[id]);
            parameter->setValueNotifyingHost (normalised);
            std::cout << "set:       " << id << " = " << parameter->getText (normalised, 128) << " (" << normalised << ")\n";
        }

        juce::AudioBuffer<float> silence (channels, options.blockSize);
        silence.clear();
        plugin->processBlock (silence, midi);
        plugin->releaseResources();
    }
    plugin->prepareToPlay (rate, options.blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // latency news reach the host here

    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, channels > 1);
    const auto peakIn = peakOf (audio, length);

    juce::AudioBuffer<float> block (channels, options.blockSize);
    for (int start = 0; start < length; start += options.blockSize)
    {
        const auto n = juce::jmin (options.blockSize, length - start);
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, audio, ch, start, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            audio.copyFrom (ch, start, block, ch, 0, n);
    }

    const auto latency = plugin->getLatencySamples();
    plugin->releaseResources();
    const auto peakOut = peakOf (audio, length);

    options.output.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (options.output.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << "\n";
        return 5;
    }
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    writer.reset();

    std::cout << "plug-in:   " << plugin->getName() << " " << found.getFirst()->version << "\n"
              << "rendered:  " << length << " samples, " << channels << " channel(s) at " << rate << " Hz\n"
              << "peak in:   " << decibels (peakIn) << "\n"
              << "peak out:  " << decibels (peakOut) << "\n"
              << "latency:   " << latency << " samples\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (! parseArguments (args, options))
    {
        printUsage();
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
