// trovanello-demo-signal <out.wav>: writes a short stereo test programme (a plucked bass line,
// a chord and drum-like bursts) at 48 kHz, loud enough to make a clipper work.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

int main (int argc, char* argv[])
{
    // Exactly one argument, the output path, is accepted; anything else prints usage and exits
    // with 1.
    if (argc != 2)
    {
        std::cerr << "usage: trovanello-demo-signal <out.wav>\n";
        return 1;
    }

    constexpr double rate = 48000.0;
    // 48000 * 4 = 192000 samples per channel.
    constexpr int length = static_cast<int> (rate * 4.0);
    juce::AudioBuffer<float> audio (2, length);
    // Fixed seed, so the hi-hat noise and therefore the file come out identical on every run.
    juce::Random random (7);

    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0 };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // Two beats per second; beatTime restarts at zero every half second and drives each
        // envelope.
        const int beat = static_cast<int> (t * 2.0);
        const double beatTime = t - beat * 0.5;
        // beat % 4 steps through the four bass pitches, one per beat, so the line repeats every
        // two seconds.
        const double bass = std::sin (juce::MathConstants<double>::twoPi * bassNotes[beat % 4] * t)
                            * std::exp (-beatTime * 3.0);
        double chord = 0.0;
        for (double f : { 220.0, 277.18, 329.63 })
            chord += std::sin (juce::MathConstants<double>::twoPi * f * t) / 3.0;
        // The kick's pitch sweeps from 170 Hz (50 + 120) at the beat towards 50 Hz as exp(-30 *
        // beatTime) decays.
        const double kick = std::sin (juce::MathConstants<double>::twoPi * (50.0 + 120.0 * std::exp (-beatTime * 30.0)) * beatTime)
                            * std::exp (-beatTime * 12.0);
        // A noise burst every quarter second, fading with fmod(t, 0.25).
        const double hat = (random.nextDouble() * 2.0 - 1.0) * std::exp (-std::fmod (t, 0.25) * 60.0) * 0.3;

        const double left = 0.55 * bass + 0.3 * chord + 0.8 * kick + hat;
        // The right channel carries the chord at 0.8 of the left's level and the hat inverted, so
        // the channels differ.
        const double right = 0.55 * bass + 0.3 * chord * 0.8 + 0.8 * kick - hat;
        audio.setSample (0, i, static_cast<float> (left));
        audio.setSample (1, i, static_cast<float> (right));
    }

    // Normalise to -3 dBFS peak so the clipper, not the file format, does the clipping.
    audio.applyGain (juce::Decibels::decibelsToGain (-3.0f) / audio.getMagnitude (0, length));

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // Removing any existing file first so the writer starts from an empty file instead of
    // appending to old contents.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    // 24-bit, two-channel WAV at 48 kHz. The writer is only requested when the stream opened.
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 2;
    }
    // Once the writer exists it owns the stream, so the unique_ptr lets go of it to avoid deleting
    // it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    // The writer is destroyed on return, which finishes the WAV data it has written.
    return 0;
}
