#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "HostedPlugin.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

// A mono 8-bit file holding one frame more than the tool renders; sparse, so it costs no disk.
juce::File writeOverlong (const juce::File& file, juce::uint32 frames)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt (static_cast<int> (36 + frames + (frames & 1)));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);     // PCM
    header.writeShort (1);     // channels
    header.writeInt (8000);    // frames per second
    header.writeInt (8000);    // bytes per second
    header.writeShort (1);     // bytes per frame
    header.writeShort (8);     // bits per sample
    header.write ("data", 4);
    header.writeInt (static_cast<int> (frames));
    file.replaceWithData (header.getData(), header.getDataSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), header.getDataSize() + frames + (frames & 1));
    return file;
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
    const auto output = folder / "out.wav";
    const auto out = output.getFullPathName();
    const juce::String earlier ("an earlier render");
    ASSERT_TRUE (output.replaceWithText (earlier));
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

        { { "--plugin", (folder / "none.vst3").getFullPathName(), in, out }, 3, { "no plug-in found" } },

        { { "--plugin", bundlePath(), "--set", "ClipMode=Bogus", in, out }, 4,
          { "ClipMode has no choice \"Bogus\"", "Hard, Soft, Tube, Tape, Diode, FET, Iron, Console, Exciter, Crush" } },
        { { "--plugin", bundlePath(), "--set", "Oversampling=MEGA", in, out }, 4,
          { "Oversampling has no choice \"MEGA\"", "ZERO, HQ, ULTRA" } },
        { { "--plugin", bundlePath(), "--set", "Bypass=maybe", in, out }, 4, { "Off, On" } },
        { { "--plugin", bundlePath(), "--set", "Loudness=3", in, out }, 4, { "unknown parameter Loudness" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runRender (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.describe();
        for (const auto& text : c.printed)
            EXPECT_TRUE (run.output.contains (text)) << "missing \"" << text << "\" in\n" << run.describe();
        EXPECT_FALSE (run.output.contains ("rendered:")) << run.describe();
        EXPECT_EQ (output.loadFileAsString(), earlier);
        EXPECT_EQ (fileNamesIn (folder.get()), filesBefore);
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
