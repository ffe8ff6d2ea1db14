#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The render tool's input: a reader of the frames the file really holds, or why it is refused.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // nullptr when refused
    juce::String problem;                            // why it is refused, naming the file
    juce::StringArray notes;                         // how a header that disagrees with the file was read
};

// A WAV whose header sizes disagree with the file is read the way the file allows. The RIFF size
// bounds nothing: chunks are read up to the end of the file. A data size of 0, 0x7FFFF000 or
// 0xFFFFFFFF, which writers leave when they cannot go back to the header (0x7FFFF000 is sox's on a
// pipe, 0xFFFFFFFF ffmpeg's), means the audio runs to the end of the file, in whole frames, unless
// what follows a data size of 0 is whole chunks, which makes it an empty data chunk. Any other data
// size is a promise: a file that holds fewer frames is refused as cut short.
// Refused too: a WAV without a data chunk, an unknown data size followed by less than one frame,
// more than two channels and more than 2^28 frames.
InputFile openInputFile (const juce::File& file);
