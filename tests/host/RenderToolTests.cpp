#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "HostedPlugin.h"

namespace
{
juce::File writeSine (const juce::File& file, double rate, int channels, float amplitude)
{
    juce::AudioBuffer<float> audio (channels, static_cast<int> (rate / 2));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, amplitude * std::sin (0.05f * static_cast<float> (i)));
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 32, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::String runRender (const juce::StringArray& arguments, int& exitCode)
{
    juce::ChildProcess process;
    juce::StringArray command { TROVANELLO_RENDER_PATH };
    command.addArray (arguments);
    if (! process.start (command))
        return "cannot start";
    auto output = process.readAllProcessOutput();
    // The exit code is only reliable once the process has been reaped.
    process.waitForProcessToFinish (60000);
    exitCode = static_cast<int> (process.getExitCode());
    return output;
}
} // namespace

TEST (RenderTool, RendersAFileThroughTheBuiltBundle)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("render-tool");
    folder.createDirectory();
    for (int channels : { 1, 2 })
    {
        const auto input = writeSine (folder.getChildFile ("in.wav"), 44100.0, channels, 0.5f);
        const auto output = folder.getChildFile ("out.wav");
        output.deleteFile();

        int exitCode = -1;
        const auto printed = runRender ({ "--plugin", trovanello::test::builtBundle().getFullPathName(),
                                          "--set", "Drive=25", "--set", "Oversampling=ZERO",
                                          input.getFullPathName(), output.getFullPathName() },
                                        exitCode);
        EXPECT_EQ (exitCode, 0) << printed;
        EXPECT_TRUE (printed.contains ("peak in:   -6.02 dBFS")) << printed;
        EXPECT_TRUE (printed.contains ("peak out:")) << printed;
        EXPECT_TRUE (printed.contains ("latency:   0 samples")) << printed;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned) channels);
        EXPECT_EQ (reader->lengthInSamples, 22050);
        EXPECT_EQ (reader->sampleRate, 44100.0);
    }
    folder.deleteRecursively();
}

TEST (RenderTool, RefusesBadArguments)
{
    const std::vector<juce::StringArray> cases {
        {}, { "only-one.wav" }, { "--set", "Drive", "a.wav", "b.wav" }, { "--block", "0", "a.wav", "b.wav" },
        { "--unknown", "a.wav", "b.wav" },
    };
    for (const auto& arguments : cases)
    {
        int exitCode = 0;
        runRender (arguments, exitCode);
        EXPECT_EQ (exitCode, 1) << arguments.joinIntoString (" ");
    }

    int exitCode = 0;
    const auto printed = runRender ({ "/nonexistent/in.wav", "/tmp/out.wav" }, exitCode);
    EXPECT_EQ (exitCode, 2) << printed;
}
