// trovanello-render: loads a VST3 plug-in the way a DAW does and renders a WAV file through it.
//
//   trovanello-render [--plugin <bundle.vst3>] [--set <ParameterId>=<plain value>]... [--block N]
//                     <input.wav> <output.wav>
//
// Prints the sample peak in and out and the latency the plug-in reports. Exit codes: 1 usage,
// 2 input file, 3 plug-in, 4 parameter, 5 output file.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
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

// A switch's or a choice's value names, in order; empty for a continuous parameter.
juce::StringArray valueNamesOf (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray names;
    const auto steps = parameter.getNumSteps();
    if (parameter.isDiscrete() && steps >= 2)
        for (int i = 0; i < steps; ++i)
            names.add (parameter.getText (static_cast<float> (i) / static_cast<float> (steps - 1), 128));
    return names;
}

// The frames the file really holds: the readers fill what a cut-short file lacks with silence
// and say nothing, while a memory-mapped reader maps only what is there.
juce::int64 framesHeld (juce::AudioFormatManager& formats, const juce::File& file, const juce::AudioFormatReader& reader)
{
    for (auto* format : formats)
    {
        if (format->getFormatName() != reader.getFormatName())
            continue;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped == nullptr)
            break;
        // Nothing to map means no frame is there.
        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    }
    return reader.lengthInSamples;
}

// What is wrong with an input the tool cannot render faithfully, or nothing.
juce::String problemWithInput (juce::AudioFormatManager& formats, const juce::File& file,
                               const juce::AudioFormatReader& reader)
{
    constexpr juce::int64 maximumFrames = 1 << 28;
    const auto promised = reader.lengthInSamples;

    if (reader.numChannels < 1 || reader.numChannels > 2)
        return "has " + juce::String (reader.numChannels) + " channels; only mono or stereo files can be rendered";
    if (const auto held = framesHeld (formats, file, reader); held < promised)
        return "is cut short: its header promises " + juce::String (promised) + " frames, the file holds "
               + juce::String (held);
    if (promised > maximumFrames)
        return "has " + juce::String (promised) + " frames; at most " + juce::String (maximumFrames) + " can be rendered";
    return {};
}

// The WAV writer owns and deletes the stream it is given and ignores the results of its header
// writes; it gets this view of our file, which remembers any write that did not complete.
class CheckedOutput final : public juce::OutputStream
{
public:
    CheckedOutput (juce::FileOutputStream& fileToWrite, bool& failedFlag) : file (fileToWrite), failed (failedFlag) {}

    bool write (const void* data, size_t size) override { return noted (file.write (data, size)); }
    bool setPosition (juce::int64 position) override { return noted (file.setPosition (position)); }
    juce::int64 getPosition() override { return file.getPosition(); }
    void flush() override { file.flush(); }

private:
    bool noted (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    juce::FileOutputStream& file;
    bool& failed;
};

// Writes a temporary file beside the output and puts it in place only once every write and the
// final flush went through, so a full disk leaves neither a short file nor a changed one.
// Returns what went wrong, or nothing.
juce::String writeOutput (const juce::File& output, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    bool failed = false;
    {
        // Unbuffered, because a buffered stream drops the result of the writes its flush makes.
        juce::FileOutputStream file (temporary.getFile(), 0);
        if (file.failedToOpen())
            return file.getStatus().getErrorMessage();

        auto stream = std::make_unique<CheckedOutput> (file, failed);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
        if (writer == nullptr)
            return "no WAV writer for this format";
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            failed = true;
        writer.reset(); // writes the final header
        file.flush();
        if (file.getStatus().failed())
            return file.getStatus().getErrorMessage();
    }

    if (failed)
        return "a write stopped part-way (is the disk full?)";
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot put the new file in place";
    return {};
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
    if (const auto problem = problemWithInput (formats, options.input, *reader); problem.isNotEmpty())
    {
        std::cerr << options.input.getFullPathName() << " " << problem << "\n";
        return 2;
    }

    const auto channels = static_cast<int> (reader->numChannels);
    const auto length = static_cast<int> (reader->lengthInSamples);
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
            const auto& text = options.parameters[id];
            const auto names = valueNamesOf (*parameter);
            float normalised = 0.0f;
            // Plain values go through the parameter's own text parser, which knows its range.
            if (names.isEmpty())
                normalised = parameter->getValueForText (text);
            else
            {
                // Matched here: the parser would take a name it does not know for the first choice.
                const auto index = names.indexOf (text, true);
                if (index < 0)
                {
                    std::cerr << id << " has no choice \"" << text << "\"; valid: " << names.joinIntoString (", ") << "\n";
                    return 4;
                }
                normalised = static_cast<float> (index) / static_cast<float> (names.size() - 1);
            }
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
    if (! reader->read (&audio, 0, length, 0, true, channels > 1))
    {
        std::cerr << "cannot read " << options.input.getFullPathName() << "\n";
        return 2;
    }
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

    if (const auto problem = writeOutput (options.output, audio, rate); problem.isNotEmpty())
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << ": " << problem << "; nothing was written\n";
        return 5;
    }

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

    // A file-size limit would otherwise end the process mid-write; ignored, the write fails and
    // is reported like a full disk.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
