// trovanello-render: loads a VST3 plug-in the way a DAW does and renders a WAV file through it.
//
//   trovanello-render [--plugin <bundle.vst3>] [--set <ParameterId>=<plain value>]... [--block N]
//                     <input.wav> <output.wav>
//
// A continuous parameter takes a number inside its range, a switch or a choice one of its names;
// the value the plug-in then holds has to be the one asked.
// The output is a file (replaced only once the whole WAV is written), a character device or a
// FIFO (written into). Prints the sample peak in and out and the latency the plug-in reports.
// Exit codes: 1 usage, 2 input file, 3 plug-in, 4 parameter, 5 output file.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "state/TemporaryFileWrite.h"
#include "tools/trovanello-render/InputFile.h"
#include "tools/trovanello-render/ParameterSettings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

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


// The WAV writer owns and deletes the stream it is given and ignores the results of its header
// writes; it gets this view of our stream, which remembers any write that did not complete.
class CheckedOutput final : public juce::OutputStream
{
public:
    CheckedOutput (juce::OutputStream& streamToWrite, bool& failedFlag) : stream (streamToWrite), failed (failedFlag) {}

    bool write (const void* data, size_t size) override { return noted (stream.write (data, size)); }
    bool setPosition (juce::int64 position) override { return noted (stream.setPosition (position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    void flush() override { stream.flush(); }

private:
    bool noted (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    juce::OutputStream& stream;
    bool& failed;
};

// Writes the audio as a 24-bit WAV into a stream that can go back for the final header. Returns
// what went wrong, or nothing.
juce::String writeWav (juce::OutputStream& stream, const juce::AudioBuffer<float>& audio, double rate)
{
    bool failed = false;
    auto view = std::make_unique<CheckedOutput> (stream, failed);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (view.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
    if (writer == nullptr)
        return "no WAV writer for this format";
    view.release();

    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        failed = true;
    writer.reset(); // writes the final header
    return failed ? "a write stopped part-way (is the disk full?)" : juce::String();
}

// Where the output goes. A symbolic link is followed to the file it names, which is written while
// the link stays; only a regular file is ever replaced; a character device or a FIFO (/dev/null,
// a pipe to another program) is written into; anything else is refused.
struct Destination
{
    enum class Kind { file, stream, refused };

    Kind kind = Kind::refused;
    juce::File file;
    juce::String problem; // why it is refused
};

Destination destinationFor (const juce::File& output)
{
    namespace fs = std::filesystem;
    const auto refused = [] (const juce::String& problem) { return Destination { Destination::Kind::refused, {}, problem }; };
    const auto fileAt = [] (const fs::path& path) { return juce::File (juce::String::fromUTF8 (path.u8string().c_str())); };

    // What the name leads to, through every link the way the system follows them.
    std::error_code error;
    auto path = fs::u8path (output.getFullPathName().toRawUTF8());
    const auto type = fs::status (path, error).type();
    if (type == fs::file_type::character || type == fs::file_type::fifo)
        return { Destination::Kind::stream, fileAt (path), {} };
    if (type == fs::file_type::directory)
        return refused ("it is a folder");
    if (type != fs::file_type::regular && type != fs::file_type::not_found)
        return refused (error ? juce::String (error.message()) : "it is neither a file, a character device nor a FIFO");

    // A file is replaced where it is, so a link is followed by hand: the system would not follow
    // one that names a file not there yet.
    for (int links = 0; fs::is_symlink (fs::symlink_status (path, error)); ++links)
    {
        if (links == 40)
            return refused ("too many levels of symbolic links");
        const auto target = fs::read_symlink (path, error);
        if (error)
            return refused (error.message());
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    // Resolved the way the system does (links in the folders too) before any ".." is dropped.
    const auto resolved = fs::weakly_canonical (path, error);
    return { Destination::Kind::file, fileAt (error ? path : resolved), {} };
}

juce::String errnoText (int number)
{
    return std::error_code (number, std::generic_category()).message();
}

// Writes a temporary file beside the output and puts it in place only once every write and the
// final flush went through, so a full disk leaves neither a short file nor a changed one.
// Returns what went wrong, or nothing.
juce::String writeFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    juce::String wavProblem, systemProblem;
    // Unbuffered, because a buffered stream drops the result of the writes its flush makes.
    const auto outcome = writeViaTemporaryFile (
        file, TemporaryFileVisibility::hidden, 0,
        [&] (juce::FileOutputStream& stream) {
            wavProblem = writeWav (stream, audio, rate);
            return wavProblem.isEmpty();
        },
        &systemProblem);

    switch (outcome)
    {
        case TemporaryWriteOutcome::written:
            return {};
        case TemporaryWriteOutcome::notOpened:
        case TemporaryWriteOutcome::writeFailed:
            return (systemProblem.isNotEmpty() ? systemProblem : wavProblem) + "; nothing was written";
        case TemporaryWriteOutcome::notReplaced:
            break;
    }
    return "cannot put the new file in place (" + systemProblem + "); nothing was written";
}

// A device or a FIFO cannot go back for the WAV's final header, so the whole file is made in
// memory first and then written straight in. A write that fails there cannot be taken back: the
// reader has what went out. Returns what went wrong, or nothing.
juce::String writeStream (const juce::File& device, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto wavSize = static_cast<size_t> (audio.getNumChannels()) * static_cast<size_t> (audio.getNumSamples()) * 3 + 1024;
    juce::MemoryOutputStream wav (wavSize);
    if (const auto problem = writeWav (wav, audio, rate); problem.isNotEmpty())
        return problem + "; nothing was written";

    // Waits for a FIFO's reader, as a shell's redirection does.
    const auto fd = ::open (device.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errnoText (errno) + "; nothing was written";

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode)))
    {
        ::close (fd);
        return "it is no longer a character device or a FIFO; nothing was written";
    }

    const auto* bytes = static_cast<const char*> (wav.getData());
    const auto total = wav.getDataSize();
    size_t sent = 0;
    int failure = 0;
    while (sent < total && failure == 0)
    {
        const auto n = ::write (fd, bytes + sent, total - sent);
        if (n > 0)
            sent += static_cast<size_t> (n);
        else if (n == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    if (::close (fd) != 0 && failure == 0)
        failure = errno;

    if (failure == 0)
        return {};
    if (sent == 0)
        return errnoText (failure) + "; nothing was written";
    return errnoText (failure) + " after " + juce::String (static_cast<juce::int64> (sent)) + " of "
           + juce::String (static_cast<juce::int64> (total)) + " bytes; the reader got a WAV cut short";
}

juce::String writeOutput (const juce::File& output, const juce::AudioBuffer<float>& audio, double rate)
{
    // Looked at again here: the render may have taken a while.
    const auto destination = destinationFor (output);
    switch (destination.kind)
    {
        case Destination::Kind::file:
            return writeFile (destination.file, audio, rate);
        case Destination::Kind::stream:
            return writeStream (destination.file, audio, rate);
        case Destination::Kind::refused:
            break;
    }
    return destination.problem + "; nothing was written";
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
    auto input = openInputFile (options.input);
    if (input.reader == nullptr)
    {
        std::cerr << input.problem << "\n";
        return 2;
    }
    auto& reader = input.reader;
    for (const auto& note : input.notes)
        std::cout << "input:     " << note << "\n";

    if (const auto destination = destinationFor (options.output); destination.kind == Destination::Kind::refused)
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << ": " << destination.problem
                  << "; nothing was written\n";
        return 5;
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
    struct Setting
    {
        const KnownParameter* known;
        juce::AudioProcessorParameter* parameter;
        RequestedValue request;
    };
    std::vector<Setting> settings;
    {
        // A fresh instance loads its default preset shortly after it is first prepared; let that
        // happen before our settings go in, or it would replace them.
        plugin->prepareToPlay (rate, options.blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        for (const auto& id : options.parameterOrder)
        {
            const auto* known = findKnownParameter (id);
            auto* parameter = known != nullptr ? findHostedParameter (*plugin, *known) : nullptr;
            if (parameter == nullptr)
            {
                std::cerr << "unknown parameter " << id << "\n";
                return 4;
            }
            juce::String problem;
            const auto request = readRequest (*parameter, *known, options.parameters[id], problem);
            if (! request.has_value())
            {
                std::cerr << problem << "\n";
                return 4;
            }
            parameter->setValueNotifyingHost (request->normalised);
            std::cout << "set:       " << id << " = " << parameter->getText (request->normalised, 128) << " ("
                      << request->normalised << ")\n";
            settings.push_back ({ known, parameter, *request });
        }

        juce::AudioBuffer<float> silence (channels, options.blockSize);
        silence.clear();
        plugin->processBlock (silence, midi);
        plugin->releaseResources();
    }
    plugin->prepareToPlay (rate, options.blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // latency news reach the host here

    // What the plug-in holds is what renders: a text it read otherwise than the tool did, or a
    // change of its own since, would render other settings than those asked.
    for (const auto& setting : settings)
        if (const auto problem = problemWithHeldValue (*setting.parameter, *setting.known, setting.request); problem.isNotEmpty())
        {
            std::cerr << problem << "; nothing was rendered\n";
            return 4;
        }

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
        std::cerr << "cannot write " << options.output.getFullPathName() << ": " << problem << "\n";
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

    // A file-size limit, or a FIFO whose reader went away, would otherwise end the process
    // mid-write; ignored, the write fails and is reported.
    std::signal (SIGXFSZ, SIG_IGN);
    std::signal (SIGPIPE, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
