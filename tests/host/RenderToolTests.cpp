#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "HostedPlugin.h"
#include "support/TestFiles.h"
#include "tools/trovanello-render/ParameterSettings.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using trovanello::test::TemporaryFolder;

namespace
{
constexpr int sineFrames = 22050; // half a second at 44.1 kHz

// 32-bit, so four bytes per mono frame.
juce::File writeSine (const juce::File& file, int channels)
{
    juce::AudioBuffer<float> audio (channels, sineFrames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 44100.0, (unsigned) channels, 32, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// A copy of a file without its last bytes: the header still promises every frame.
juce::File writeCutShort (const juce::File& file, const juce::File& source, size_t bytesMissing)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    file.replaceWithData (data.getData(), data.getSize() - bytesMissing);
    return file;
}

// "WAVE" and the format chunk of mono PCM.
void writeWaveFormat (juce::MemoryOutputStream& out, int framesPerSecond, int bitsPerSample)
{
    const auto bytesPerFrame = bitsPerSample / 8;
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);    // PCM
    out.writeShort (1);    // channels
    out.writeInt (framesPerSecond);
    out.writeInt (framesPerSecond * bytesPerFrame);
    out.writeShort (static_cast<short> (bytesPerFrame));
    out.writeShort (static_cast<short> (bitsPerSample));
}

// A mono 8-bit file holding one frame more than the tool renders; sparse, so it costs no disk.
juce::File writeOverlong (const juce::File& file, juce::uint32 frames)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt (static_cast<int> (36 + frames + (frames & 1)));
    writeWaveFormat (header, 8000, 8);
    header.write ("data", 4);
    header.writeInt (static_cast<int> (frames));
    file.replaceWithData (header.getData(), header.getDataSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), header.getDataSize() + frames + (frames & 1));
    return file;
}

constexpr int fixtureFrames = 9600; // 16-bit mono at 48 kHz: 19,200 bytes of audio

// What a WAV fixture's header says: its RIFF and data sizes (the true ones where negative) and
// whether it has a data chunk at all; and how many frames of audio follow.
struct WavHeader
{
    juce::int64 riffSize = -1, dataSize = -1;
    int frames = fixtureFrames;
    bool dataChunk = true;
};

// A 16-bit mono WAV at 48 kHz written as bytes, with its header as given and `after` following
// the audio.
juce::File writeWav (const juce::File& file, const WavHeader& header = {}, const juce::MemoryBlock& after = {})
{
    const auto size32 = [] (juce::int64 size) { return static_cast<int> (static_cast<juce::uint32> (size)); };
    juce::MemoryOutputStream audio;
    for (int i = 0; i < header.frames; ++i)
        audio.writeShort (static_cast<short> (16000.0 * std::sin (0.05 * i)));

    juce::MemoryOutputStream body;
    writeWaveFormat (body, 48000, 16);
    if (header.dataChunk)
    {
        body.write ("data", 4);
        body.writeInt (size32 (header.dataSize < 0 ? (juce::int64) audio.getDataSize() : header.dataSize));
    }
    body << audio.getMemoryBlock() << after;

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (size32 (header.riffSize < 0 ? (juce::int64) body.getDataSize() : header.riffSize));
    wav << body.getMemoryBlock();
    file.replaceWithData (wav.getData(), wav.getDataSize());
    return file;
}

// A chunk as a WAV holds it.
juce::MemoryBlock chunk (const char* id, const juce::String& content)
{
    juce::MemoryOutputStream bytes;
    bytes.write (id, 4);
    bytes.writeInt (static_cast<int> (content.getNumBytesAsUTF8()));
    bytes << content;
    if (content.getNumBytesAsUTF8() % 2 != 0)
        bytes.writeByte (0);
    return bytes.getMemoryBlock();
}

struct RenderRun
{
    int exitCode = -1;
    int signal = 0;
    juce::String output; // standard output and error together

    juce::String describe() const
    {
        return (signal != 0 ? "killed by signal " + juce::String (signal) : "exit " + juce::String (exitCode))
               + "\n" + output;
    }
};

// Runs the tool in a process of its own. A file-size limit makes its writes stop part-way, as on
// a full disk; the child keeps the default action for the signal that limit raises, so the tool
// has to deal with it itself.
RenderRun runRender (const juce::StringArray& arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::vector<std::string> strings { TROVANELLO_RENDER_PATH };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    RenderRun run;
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return run;

    const auto child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        ::signal (SIGXFSZ, SIG_DFL);
        if (fileSizeLimit != RLIM_INFINITY)
        {
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        ::dup2 (pipeEnds[1], STDOUT_FILENO);
        ::dup2 (pipeEnds[1], STDERR_FILENO);
        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (pipeEnds[1]);

    std::string printed;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (pipeEnds[0], buffer, sizeof (buffer));
        if (n > 0)
            printed.append (buffer, static_cast<size_t> (n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close (pipeEnds[0]);
    run.output = juce::String::fromUTF8 (printed.data(), static_cast<int> (printed.size()));

    int status = 0;
    if (child > 0 && ::waitpid (child, &status, 0) == child)
    {
        if (WIFEXITED (status))
            run.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            run.signal = WTERMSIG (status);
    }
    return run;
}

juce::String fileNamesIn (const juce::File& folder)
{
    // Hidden files too: that is where a temporary output would hide.
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names.joinIntoString (", ");
}

juce::String bundlePath()
{
    return trovanello::test::builtBundle().getFullPathName();
}

bool isFifo (const juce::File& file)
{
    return std::filesystem::is_fifo (std::filesystem::symlink_status (file.getFullPathName().toStdString()));
}

// The reading end of a FIFO, open from the start so that the tool's open never waits. A thread of
// its own reads until the writer closes it, or, as a reader that goes away, closes it after its
// first few bytes. It never waits for ever: it stops once the writer has exited (having opened the
// FIFO or not), and at a deadline whatever happens.
class FifoReader
{
public:
    FifoReader (const juce::File& fifo, bool goAwayEarly)
        : fd (::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          opened (fd >= 0),
          thread ([this, goAwayEarly] { readAll (goAwayEarly); })
    {
    }

    ~FifoReader() { afterWriterExited(); }

    bool isOpen() const { return opened; }

    // Everything read, once what the writer left is read.
    const std::string& afterWriterExited()
    {
        writerExited = true;
        if (thread.joinable())
            thread.join();
        return bytes;
    }

private:
    void readAll (bool goAwayEarly)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        std::vector<char> buffer (goAwayEarly ? 16 : 65536);
        while (opened && std::chrono::steady_clock::now() < deadline)
        {
            // Before a writer came, a FIFO reports nothing; once it has closed, an end of file.
            pollfd ready { fd, POLLIN, 0 };
            const auto polled = ::poll (&ready, 1, 100);
            if (polled == 0 && writerExited)
                break;
            if (polled <= 0)
                continue;
            const auto n = ::read (fd, buffer.data(), buffer.size());
            if (n > 0)
                bytes.append (buffer.data(), static_cast<size_t> (n));
            if (n == 0 || (n > 0 && goAwayEarly) || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
        if (opened)
            ::close (fd);
    }

    const int fd;
    const bool opened;
    std::atomic<bool> writerExited { false };
    std::string bytes;
    std::thread thread;
};
} // namespace

TEST (RenderTool, RendersAFileThroughTheBuiltBundle)
{
    TemporaryFolder folder;
    for (int channels : { 1, 2 })
    {
        const auto input = writeSine (folder / "in.wav", channels);
        const auto output = folder / "out.wav";
        ASSERT_TRUE (output.replaceWithText ("an earlier render"));

        // Choice names in any case.
        const auto run = runRender ({ "--plugin", bundlePath(), "--set", "Drive=25", "--set", "Oversampling=zero",
                                      "--set", "ClipMode=TUBE", input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.describe();
        EXPECT_TRUE (run.output.contains ("ClipMode = Tube")) << run.describe();
        EXPECT_TRUE (run.output.contains ("rendered:  22050 samples")) << run.describe();
        EXPECT_TRUE (run.output.contains ("peak in:   -6.02 dBFS")) << run.describe();
        EXPECT_TRUE (run.output.contains ("peak out:")) << run.describe();
        EXPECT_TRUE (run.output.contains ("latency:   0 samples")) << run.describe();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned) channels);
        EXPECT_EQ (reader->lengthInSamples, sineFrames);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (fileNamesIn (folder.get()), "in.wav, out.wav");
    }
}

// Every refusal names its cause, exits with its own code and leaves an existing output file as
// it was, with nothing else left beside it.
TEST (RenderTool, RefusesBadInputsWithAMessageAndLeavesTheOutputAlone)
{
    TemporaryFolder folder;
    const auto in = writeSine (folder / "in.wav", 1).getFullPathName();
    const auto cut = writeCutShort (folder / "cut.wav", folder / "in.wav", 10000 * 4).getFullPathName();
    const auto three = writeSine (folder / "three.wav", 3).getFullPathName();
    const auto overlong = writeOverlong (folder / "long.wav", (1u << 28) + 1).getFullPathName();
    const auto missing = (folder / "missing.wav").getFullPathName();
    // Headers that disagree with the file: no data chunk; an unknown data size (0) followed by
    // one byte, less than a frame; and a data size beyond the file behind a RIFF size that ends
    // before the audio.
    const auto noData = writeWav (folder / "nodata.wav", { -1, -1, 0, false }, chunk ("LIST", "INFO")).getFullPathName();
    juce::MemoryBlock oneByte (1, true);
    const auto lessThanAFrame = writeWav (folder / "byte.wav", { -1, 0, 0 }, oneByte).getFullPathName();
    const auto hiddenCut = writeWav (folder / "hiddencut.wav", { 10, 2 * fixtureFrames + 100 }).getFullPathName();
    const auto output = folder / "out.wav";
    const auto out = output.getFullPathName();
    const juce::String earlier ("an earlier render");
    ASSERT_TRUE (output.replaceWithText (earlier));
    // Outputs that are no file to replace: an empty folder (which a replace could remove), a link
    // to itself, and a name longer than the file system takes.
    const auto folderOutput = folder / "folder.wav";
    ASSERT_TRUE (folderOutput.createDirectory());
    const auto loop = folder / "loop.wav";
    std::filesystem::create_symlink ("loop.wav", loop.getFullPathName().toStdString());
    const auto tooLong = (folder / (juce::String::repeatedString ("n", 252) + ".wav")).getFullPathName();
    const auto filesBefore = fileNamesIn (folder.get());

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        juce::StringArray printed;
    };
    const Case cases[] = {
        { {}, 1, { "usage:" } },
        { { in }, 1, { "usage:" } },
        { { "--set", "Drive", in, out }, 1, { "usage:" } },
        { { "--block", "0", in, out }, 1, { "usage:" } },
        { { "--unknown", in, out }, 1, { "usage:" } },

        { { missing, out }, 2, { "cannot read " + missing } },
        { { "--plugin", bundlePath(), cut, out }, 2, { "header promises 22050 frames", "holds 12050" } },
        { { "--plugin", bundlePath(), three, out }, 2, { "3 channels", "mono or stereo" } },
        { { overlong, out }, 2, { "268435457 frames", "at most 268435456" } },
        { { "--plugin", bundlePath(), noData, out }, 2, { noData + " has no data chunk" } },
        { { "--plugin", bundlePath(), lessThanAFrame, out }, 2, { "holds 1 byte of audio, less than one frame of 2 bytes" } },
        { { "--plugin", bundlePath(), hiddenCut, out }, 2, { "header promises 9650 frames", "holds 9600" } },

        { { "--plugin", (folder / "none.vst3").getFullPathName(), in, out }, 3, { "no plug-in found" } },

        { { "--plugin", bundlePath(), "--set", "ClipMode=Bogus", in, out }, 4,
          { "ClipMode has no choice \"Bogus\"", "Hard, Soft, Tube, Tape, Diode, FET, Iron, Console, Exciter, Crush" } },
        { { "--plugin", bundlePath(), "--set", "Oversampling=MEGA", in, out }, 4,
          { "Oversampling has no choice \"MEGA\"", "ZERO, HQ, ULTRA" } },
        { { "--plugin", bundlePath(), "--set", "Bypass=maybe", in, out }, 4, { "Off, On" } },
        { { "--plugin", bundlePath(), "--set", "Loudness=3", in, out }, 4, { "unknown parameter Loudness" } },
    };
    std::vector<Case> table (std::begin (cases), std::end (cases));

    // A plain value is a number inside the range, never read as the nearest end or as 0.
    for (const juce::String value : { "nan", "inf", "-inf", "1e400", "abc", "0x40", "1,5", "500", "-1", "100.01", "1e2", "--5" })
        table.push_back ({ { "--plugin", bundlePath(), "--set", "Drive=" + value, in, out }, 4,
                           { "Drive has no value \"" + value + "\"; valid: a number from 0 to 100\n" } });
    // A number longer than the plug-in reads, which it would take for the value it holds.
    const auto zeros = juce::String::repeatedString ("0", 70);
    for (const auto& value : { "50." + zeros, zeros + "50", "-1." + juce::String::repeatedString ("0", 64) + "dB" })
        table.push_back ({ { "--plugin", bundlePath(), "--set", (value.endsWith ("dB") ? "Ceiling=" : "Drive=") + value, in, out }, 4,
                           { "has no value \"" + value + "\": the plug-in reads numbers of at most 64 digits" } });
    table.push_back ({ { "--plugin", bundlePath(), "--set", "Ceiling=0.5", in, out }, 4, { "a number from -48 to 0 dB" } });
    table.push_back ({ { "--plugin", bundlePath(), "--set", "Ceiling=-1 Hz", in, out }, 4, { "a number from -48 to 0 dB" } });
    table.push_back ({ { "--plugin", bundlePath(), "--set", "OutputLPF=4", in, out }, 4, { "a number from 5 to 20000 Hz, or Off" } });
    table.push_back ({ { "--plugin", bundlePath(), "--set", "Input=off", in, out }, 4, { "a number from -24 to 24 dB\n" } });

    const auto folderPath = folderOutput.getFullPathName();
    table.push_back ({ { "--plugin", bundlePath(), in, folderPath }, 5, { "cannot write " + folderPath + ": it is a folder" } });
    table.push_back ({ { "--plugin", bundlePath(), in, loop.getFullPathName() }, 5, { "symbolic links" } });
    table.push_back ({ { "--plugin", bundlePath(), in, tooLong }, 5, { "cannot write " + tooLong, "name too long" } });

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runRender (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.describe();
        for (const auto& text : c.printed)
            EXPECT_TRUE (run.output.contains (text)) << "missing \"" << text << "\" in\n" << run.describe();
        EXPECT_FALSE (run.output.contains ("rendered:")) << run.describe();
        EXPECT_EQ (output.loadFileAsString(), earlier);
        EXPECT_EQ (fileNamesIn (folder.get()), filesBefore);
        EXPECT_TRUE (folderOutput.isDirectory());
        EXPECT_TRUE (std::filesystem::is_symlink (loop.getFullPathName().toStdString()));
    }
}

// A disk that fills up part-way: the tool says so, exits non-zero, and neither a short file nor
// a temporary one is left; an earlier render at that name stays as it was.
TEST (RenderTool, AWriteThatStopsPartWayLeavesNoOutput)
{
    TemporaryFolder folder;
    const auto input = writeSine (folder / "in.wav", 2);
    const auto output = folder / "out.wav";
    const juce::String earlier ("an earlier render");

    struct Case
    {
        rlim_t fileSizeLimit;
        bool earlierRender;
    };
    // The 24-bit stereo output needs about 132 kB. The first limit cuts a write short; the second
    // is below the header's size, so later writes start past the limit and raise its signal.
    const Case cases[] = { { 64 * 1024, true }, { 64 * 1024, false }, { 16, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("limit " + juce::String ((juce::int64) c.fileSizeLimit) + (c.earlierRender ? ", over an earlier render" : ""));
        if (c.earlierRender)
            ASSERT_TRUE (output.replaceWithText (earlier));
        else
            output.deleteFile();
        const auto filesBefore = fileNamesIn (folder.get());

        const auto run = runRender ({ "--plugin", bundlePath(), input.getFullPathName(), output.getFullPathName() },
                                    c.fileSizeLimit);
        EXPECT_EQ (run.signal, 0) << run.describe();
        EXPECT_EQ (run.exitCode, 5) << run.describe();
        EXPECT_TRUE (run.output.contains ("cannot write " + output.getFullPathName())) << run.describe();
        EXPECT_FALSE (run.output.contains ("rendered:")) << run.describe();

        EXPECT_EQ (output.existsAsFile(), c.earlierRender);
        if (c.earlierRender)
        {
            EXPECT_EQ (output.loadFileAsString(), earlier);
        }
        EXPECT_EQ (fileNamesIn (folder.get()), filesBefore);
    }
}

// An output that is a symbolic link writes the file it names, there or not yet, and stays a link;
// a name as long as the file system takes is written like any other.
TEST (RenderTool, WritesThroughALinkAndUnderALongName)
{
    namespace fs = std::filesystem;
    TemporaryFolder folder;
    const auto input = writeSine (folder / "in.wav", 1);
    ASSERT_TRUE ((folder / "renders").createDirectory());
    ASSERT_TRUE ((folder / "links").createDirectory());
    const auto existing = folder / "renders/existing.wav";
    ASSERT_TRUE (existing.replaceWithText ("an earlier render"));
    const auto link = folder / "links/out.wav";
    const auto dangling = folder / "dangling.wav";
    fs::create_symlink ("../renders/existing.wav", link.getFullPathName().toStdString());
    fs::create_symlink ("renders/new.wav", dangling.getFullPathName().toStdString());
    const auto longName = juce::String::repeatedString ("n", 246) + ".wav";
    ASSERT_EQ (longName.getNumBytesAsUTF8(), 250u);

    struct Case
    {
        juce::File output, written;
        const char* linkTarget;
    };
    const Case cases[] = {
        { link, existing, "../renders/existing.wav" },
        { dangling, folder / "renders/new.wav", "renders/new.wav" },
        { folder / longName, folder / longName, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.getFullPathName());
        const auto run = runRender ({ "--plugin", bundlePath(), input.getFullPathName(), c.output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.describe();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (c.written));
        EXPECT_NE (reader, nullptr) << "no WAV at " << c.written.getFullPathName();
        if (reader != nullptr)
        {
            EXPECT_EQ (reader->lengthInSamples, sineFrames);
        }
        if (c.linkTarget != nullptr)
        {
            const auto path = c.output.getFullPathName().toStdString();
            std::error_code error;
            EXPECT_EQ (fs::read_symlink (path, error).string(), c.linkTarget) << "no longer a link";
        }
    }
    EXPECT_EQ (fileNamesIn (folder.get()), "dangling.wav, in.wav, links, " + longName + ", renders");
    EXPECT_EQ (fileNamesIn (folder / "renders"), juce::String ("existing.wav, new.wav"));
    EXPECT_EQ (fileNamesIn (folder / "links"), juce::String ("out.wav"));
}

// A FIFO (as a character device such as /dev/null) gets the WAV written straight into it, byte for
// byte what a file gets, and stays a FIFO. A reader that goes away part-way ends the render with an
// output error that says how far it got, not with a signal.
TEST (RenderTool, WritesIntoAFifo)
{
    TemporaryFolder folder;
    const auto input = writeSine (folder / "in.wav", 2).getFullPathName(); // 132 kB out: more than a pipe holds
    const auto file = folder / "file.wav";
    const auto fifo = folder / "fifo.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::StringArray settings { "--plugin", bundlePath(), "--set", "Drive=40" };

    auto arguments = settings;
    arguments.addArray ({ input, file.getFullPathName() });
    const auto fileRun = runRender (arguments);
    ASSERT_EQ (fileRun.exitCode, 0) << fileRun.describe();
    juce::MemoryBlock expected;
    ASSERT_TRUE (file.loadFileAsData (expected));

    arguments = settings;
    arguments.addArray ({ input, fifo.getFullPathName() });
    {
        FifoReader reader (fifo, false);
        ASSERT_TRUE (reader.isOpen());
        const auto run = runRender (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.describe();
        EXPECT_TRUE (run.output.contains ("rendered:  22050 samples")) << run.describe();
        const auto& received = reader.afterWriterExited();
        EXPECT_TRUE (juce::MemoryBlock (received.data(), received.size()) == expected)
            << received.size() << " bytes came, a file holds " << expected.getSize();
    }
    {
        FifoReader reader (fifo, true);
        ASSERT_TRUE (reader.isOpen());
        const auto run = runRender (arguments);
        EXPECT_EQ (run.signal, 0) << run.describe();
        EXPECT_EQ (run.exitCode, 5) << run.describe();
        EXPECT_TRUE (run.output.contains ("cannot write " + fifo.getFullPathName() + ": Broken pipe after "))
            << run.describe();
        EXPECT_TRUE (run.output.contains ("bytes; the reader got a WAV cut short")) << run.describe();
        EXPECT_FALSE (run.output.contains ("rendered:")) << run.describe();
    }
    EXPECT_TRUE (isFifo (fifo));
    EXPECT_EQ (fileNamesIn (folder.get()), "fifo.wav, file.wav, in.wav");
}

// Each continuous parameter takes its range up to both ends, its unit and, where an end shows as
// Off, that word; the ends are the built plug-in's own (normalised 0 and 1).
TEST (RenderTool, TakesEachRangeUpToItsEnds)
{
    TemporaryFolder folder;
    const auto input = writeSine (folder / "in.wav", 1).getFullPathName();
    const auto output = (folder / "out.wav").getFullPathName();

    struct Setting
    {
        const char* id;
        const char* text;
        const char* normalised;
    };
    // As many digits as the plug-in reads.
    const auto longest = "50." + std::string (62, '0');
    const std::vector<std::vector<Setting>> runs = {
        { { "Input", "-24", "0" }, { "Output", "-24", "0" }, { "MidVolume", "-61", "0" }, { "SideVolume", "-61", "0" },
          { "Ceiling", "-48", "0" }, { "Drive", "0", "0" }, { "OutputHPF", "0", "0" }, { "OutputLPF", "5", "0" } },
        { { "Input", "24", "1" }, { "Output", "24.0", "1" }, { "MidVolume", "12", "1" }, { "SideVolume", "+12", "1" },
          { "Ceiling", "-0", "1" }, { "Drive", "100", "1" }, { "OutputHPF", "500", "1" }, { "OutputLPF", "20000", "1" } },
        { { "Input", "0dB", "0.5" }, { "Ceiling", "-12 DB", "0.5" }, { "Drive", "50.5", "0.505" },
          { "MidVolume", "Off", "0" }, { "SideVolume", "OFF", "0" }, { "OutputLPF", "off", "1" }, { "OutputHPF", "100 Hz", "0.5" } },
        { { "Drive", longest.c_str(), "0.5" } },
    };

    for (const auto& settings : runs)
    {
        juce::StringArray arguments { "--plugin", bundlePath() };
        for (const auto& setting : settings)
            arguments.addArray ({ "--set", juce::String (setting.id) + "=" + setting.text });
        arguments.addArray ({ input, output });
        SCOPED_TRACE (arguments.joinIntoString (" "));

        const auto run = runRender (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.describe();
        juce::StringArray lines;
        lines.addLines (run.output);
        for (const auto& setting : settings)
        {
            const auto prefix = "set:       " + juce::String (setting.id) + " = ";
            const auto ending = "(" + juce::String (setting.normalised) + ")";
            bool found = false;
            for (const auto& line : lines)
                found = found || (line.startsWith (prefix) && line.endsWith (ending));
            EXPECT_TRUE (found) << setting.id << "=" << setting.text << " should give " << ending << "\n" << run.describe();
        }
    }
}

// A WAV whose header sizes disagree with the file, as writers that cannot go back to the header
// leave them, renders the audio the file holds, as the same audio with a true header does, and
// replaces an earlier render; the tool says how it read the header.
TEST (RenderTool, RendersTheAudioAWavHoldsWhateverItsHeaderSizesSay)
{
    TemporaryFolder folder;
    const auto output = folder / "out.wav";
    const auto render = [&] (const juce::File& input) {
        return runRender ({ "--plugin", bundlePath(), "--set", "Drive=40", input.getFullPathName(), output.getFullPathName() });
    };
    const auto fileSize = 44 + 2 * fixtureFrames;

    const auto reference = render (writeWav (folder / "true.wav"));
    ASSERT_EQ (reference.exitCode, 0) << reference.describe();
    juce::MemoryBlock expected;
    ASSERT_TRUE (output.loadFileAsData (expected));

    const juce::String unknownData ("its header gives the data size as ");
    const juce::String shortRiff ("ends before its audio: the chunks are read up to the end of the file");
    juce::MemoryBlock oneByte (1, true);
    struct Case
    {
        const char* what;
        WavHeader header;
        juce::MemoryBlock after;
        juce::StringArray printed;
    };
    const Case cases[] = {
        { "data size 0", { -1, 0 }, {}, { unknownData + "0," } },
        { "data size 0 and a RIFF size for no audio", { 36, 0 }, {}, { unknownData + "0," } },
        { "data size 0, one byte more", { -1, 0 }, oneByte, { unknownData + "0,", "the 1 byte after the last whole frame is left out" } },
        { "data and RIFF size 0xFFFFFFFF, as ffmpeg leaves them on a pipe", { 0xffffffff, 0xffffffff }, {}, { unknownData + "4294967295," } },
        { "data size 0x7FFFF000, as sox leaves it on a pipe", { 0x7ffff024, 0x7ffff000 }, {}, { unknownData + "2147479552," } },
        { "RIFF size 10", { 10 }, {}, { "its RIFF size (10 bytes) " + shortRiff } },
        { "RIFF size 0", { 0 }, {}, { "its RIFF size (0 bytes) " + shortRiff } },
        { "odd RIFF size one short", { fileSize - 9 }, {}, {} },
        { "RIFF size beyond the file", { 100000 }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (output.replaceWithText ("an earlier render"));
        const auto run = render (writeWav (folder / "in.wav", c.header, c.after));
        EXPECT_EQ (run.exitCode, 0) << run.describe();
        EXPECT_TRUE (run.output.contains ("rendered:  9600 samples")) << run.describe();
        for (const auto& text : c.printed)
            EXPECT_TRUE (run.output.contains ("input:     " + text))
                << "missing \"" << text << "\" in\n" << run.describe();
        if (c.printed.isEmpty())
        {
            EXPECT_FALSE (run.output.contains ("input:")) << run.describe();
        }
        juce::MemoryBlock written;
        output.loadFileAsData (written);
        EXPECT_TRUE (written == expected) << "a render of " << written.getSize() << " bytes, the true file's is " << expected.getSize();
    }

    // A data size of 0 followed by whole chunks is an empty data chunk: nothing to render, and the
    // chunks are not read as audio.
    const auto run = render (writeWav (folder / "empty.wav", { -1, 0, 0 }, chunk ("LIST", "INFOISFT")));
    EXPECT_EQ (run.exitCode, 0) << run.describe();
    EXPECT_TRUE (run.output.contains ("rendered:  0 samples")) << run.describe();
}

// After setting, the tool compares what the plug-in holds with what was asked, through the
// plug-in's own text of the held value: to the step of its last digit, and where that text is
// "Off", by where Off ends. Held here: the plug-in's own reading of a text, or another value.
TEST (RenderTool, ChecksThatThePlugInHoldsTheValueAsked)
{
    trovanello::test::HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    struct Case
    {
        const char* id;
        const char* asked;
        const char* held; // a text the plug-in reads for the value it then holds; nullptr: as asked
        const char* problem; // nullptr when it holds the value asked
    };
    const Case cases[] = {
        { "Drive", "50.005", nullptr, nullptr },
        { "Drive", "50", "0", "Drive holds 0.00 in the plug-in, not the \"50\" asked" },
        { "Drive", "50", "50.02", "Drive holds 50.02" },
        { "Ceiling", "-1.005dB", nullptr, nullptr },
        { "Ceiling", "-1", "-1.02", "Ceiling holds -1.02 dB" },
        { "Input", "-24", "0", "Input holds 0.00 dB" },
        { "OutputHPF", "3", nullptr, nullptr },                 // shown as Off
        { "OutputHPF", "120", nullptr, nullptr },
        { "OutputHPF", "300", "0", "OutputHPF holds Off" },
        { "OutputHPF", "8", "0", "OutputHPF holds Off" },
        { "MidVolume", "-60.7", nullptr, nullptr },              // shown as Off
        { "MidVolume", "-60.5", nullptr, nullptr },
        { "MidVolume", "-60.4", "off", "MidVolume holds Off" },
        { "OutputLPF", "19999.5", nullptr, nullptr },            // shown as Off
        { "OutputLPF", "19000", "off", "OutputLPF holds Off" },
        { "OutputLPF", "Off", nullptr, nullptr },
        { "OutputLPF", "off", "5000", "OutputLPF holds 5000 Hz" },
        { "ClipMode", "tube", nullptr, nullptr },
        { "ClipMode", "Tube", "Hard", "ClipMode holds Hard" },
        { "Bypass", "On", "Off", "Bypass holds Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.asked + (c.held != nullptr ? juce::String (", holding ") + c.held : juce::String()));
        const auto* known = findKnownParameter (c.id);
        ASSERT_NE (known, nullptr);
        auto* parameter = findHostedParameter (*plugin.instance, *known);
        ASSERT_NE (parameter, nullptr);
        juce::String problem;
        const auto request = readRequest (*parameter, *known, c.asked, problem);
        ASSERT_TRUE (request.has_value()) << problem;

        parameter->setValueNotifyingHost (c.held != nullptr ? parameter->getValueForText (c.held) : request->normalised);
        const auto found = problemWithHeldValue (*parameter, *known, *request);
        if (c.problem == nullptr)
        {
            EXPECT_TRUE (found.isEmpty()) << found;
        }
        else
        {
            EXPECT_TRUE (found.startsWith (c.problem)) << "\"" << found << "\"";
        }
    }
}
