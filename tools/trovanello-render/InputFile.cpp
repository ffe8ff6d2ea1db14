#include "tools/trovanello-render/InputFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
constexpr juce::int64 maximumFrames = 1 << 28;
constexpr juce::int64 largestSize = 0xffffffff;

// Where a RIFF WAVE file's first data chunk is, found by walking its chunks up to the end of the
// file whatever the RIFF size says.
struct WavLayout
{
    juce::int64 fileSize = 0;
    juce::uint32 riffSize = 0;
    juce::int64 audioStart = -1; // the first byte after the data chunk's header; -1 without one
    juce::uint32 dataSize = 0;   // as its header gives it
};

bool readTag (juce::InputStream& in, char (&tag)[4])
{
    return in.read (tag, 4) == 4;
}

bool isTag (const char (&tag)[4], const char* name)
{
    return std::equal (tag, tag + 4, name);
}

// A chunk's header: its tag and the size of what follows it.
struct ChunkHeader
{
    char tag[4];
    juce::uint32 size;

    // Where the next chunk starts: contents are padded to an even size.
    juce::int64 next (juce::int64 position) const { return position + 8 + static_cast<juce::int64> (size) + (size & 1); }
};

std::optional<ChunkHeader> readChunkHeader (juce::InputStream& in, juce::int64 position)
{
    ChunkHeader header;
    if (! in.setPosition (position) || ! readTag (in, header.tag))
        return std::nullopt;
    header.size = static_cast<juce::uint32> (in.readInt());
    return header;
}

// Nothing for a file that is no RIFF WAVE (an RF64 file carries its sizes elsewhere).
std::optional<WavLayout> readWavLayout (juce::InputStream& in)
{
    WavLayout layout;
    layout.fileSize = in.getTotalLength();
    char tag[4];
    if (! readTag (in, tag) || ! isTag (tag, "RIFF"))
        return std::nullopt;
    layout.riffSize = static_cast<juce::uint32> (in.readInt());
    if (! readTag (in, tag) || ! isTag (tag, "WAVE"))
        return std::nullopt;

    for (juce::int64 position = 12; layout.fileSize - position >= 8;)
    {
        const auto chunk = readChunkHeader (in, position);
        if (! chunk.has_value())
            break;
        if (isTag (chunk->tag, "data"))
        {
            layout.audioStart = position + 8;
            layout.dataSize = chunk->size;
            break;
        }
        position = chunk->next (position);
    }
    return layout;
}

// Whether the bytes from `start` to `end` are whole chunks (a pad byte missing at the very end
// allowed), which audio bytes all but never are.
bool holdsWholeChunks (juce::InputStream& in, juce::int64 start, juce::int64 end)
{
    auto position = start;
    while (end - position >= 8)
    {
        const auto chunk = readChunkHeader (in, position);
        if (! chunk.has_value() || ! std::all_of (chunk->tag, chunk->tag + 4, [] (char c) { return c >= 0x20 && c <= 0x7e; }))
            return false;
        position = chunk->next (position);
    }
    return position == end || position == end + 1;
}

bool isUnknownDataSize (juce::uint32 size)
{
    return size == 0 || size == 0x7ffff000 || size == 0xffffffff;
}

// A stream of the file with some of its 32-bit little-endian header fields replaced.
class PatchedInput final : public juce::InputStream
{
public:
    struct Patch
    {
        juce::int64 position;
        juce::uint32 value;
    };

    PatchedInput (std::unique_ptr<juce::InputStream> sourceStream, std::vector<Patch> patchesToApply)
        : source (std::move (sourceStream)), patches (std::move (patchesToApply))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto start = source->getPosition();
        const auto got = source->read (destination, bytes);
        auto* out = static_cast<juce::uint8*> (destination);
        for (const auto& patch : patches)
            for (int i = 0; i < 4; ++i)
                if (const auto at = patch.position + i - start; at >= 0 && at < got)
                    out[at] = static_cast<juce::uint8> (patch.value >> (8 * i));
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    const std::vector<Patch> patches;
};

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

juce::String byteCount (juce::int64 bytes)
{
    return juce::String (bytes) + (bytes == 1 ? " byte" : " bytes");
}
} // namespace

InputFile openInputFile (const juce::File& file)
{
    InputFile input;
    const auto path = file.getFullPathName();
    const auto refused = [&] (const juce::String& problem) {
        InputFile refusal;
        refusal.problem = path + " " + problem;
        return refusal;
    };

    std::optional<WavLayout> layout;
    std::vector<PatchedInput::Patch> patches;
    bool readToEnd = false; // the data size is unknown: the audio runs to the end of the file
    juce::int64 available = 0, dataSize = 0;
    if (juce::FileInputStream in (file); in.openedOk())
    {
        juce::BufferedInputStream buffered (in, 4096);
        layout = readWavLayout (buffered);
        if (layout.has_value() && layout->audioStart >= 0)
        {
            available = layout->fileSize - layout->audioStart;
            dataSize = layout->dataSize;
            readToEnd = isUnknownDataSize (layout->dataSize)
                        && ! (layout->dataSize == 0 && holdsWholeChunks (buffered, layout->audioStart, layout->fileSize));
            if (readToEnd)
            {
                dataSize = std::min (available, largestSize);
                patches.push_back ({ layout->audioStart - 4, static_cast<juce::uint32> (dataSize) });
                input.notes.add ("its header gives the data size as " + juce::String (layout->dataSize)
                                 + ", as a writer that cannot go back leaves it: the audio up to the end of the file is read");
            }
            // The framework's reader stops at the RIFF size, so a short one hides the data chunk.
            if (8 + static_cast<juce::int64> (layout->riffSize) <= layout->audioStart - 8)
            {
                const auto end = std::min (layout->fileSize, layout->audioStart + dataSize + (dataSize & 1));
                patches.push_back ({ 4, static_cast<juce::uint32> (std::min (end - 8, largestSize)) });
                input.notes.add ("its RIFF size (" + byteCount (layout->riffSize)
                                 + ") ends before its audio: the chunks are read up to the end of the file");
            }
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (patches.empty())
        input.reader.reset (formats.createReaderFor (file));
    else
        input.reader.reset (juce::WavAudioFormat().createReaderFor (
            new PatchedInput (file.createInputStream(), patches), true));
    if (input.reader == nullptr)
    {
        input.problem = "cannot read " + path;
        return input;
    }
    const auto& reader = *input.reader;

    if (layout.has_value() && layout->audioStart < 0)
        return refused ("has no data chunk: there is no audio to render");
    if (reader.numChannels < 1 || reader.numChannels > 2)
        return refused ("has " + juce::String (reader.numChannels) + " channels; only mono or stereo files can be rendered");

    const auto promised = reader.lengthInSamples;
    const auto cutShort = [&] (juce::int64 held) {
        return refused ("is cut short: its header promises " + juce::String (promised) + " frames, the file holds "
                        + juce::String (held));
    };
    if (patches.empty())
    {
        if (const auto held = framesHeld (formats, file, reader); held < promised)
            return cutShort (held);
    }
    else
    {
        // Read through the mended header: the frames held are counted here.
        const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
        if (bytesPerFrame < 1)
            return refused ("has frames of no whole byte");
        if (const auto held = available / bytesPerFrame; held < promised)
            return cutShort (held);
        if (readToEnd && promised == 0 && available > 0)
            return refused ("holds " + byteCount (available) + " of audio, less than one frame of " + byteCount (bytesPerFrame));
        if (const auto partial = dataSize % bytesPerFrame; readToEnd && partial != 0)
            input.notes.add ("the " + byteCount (partial) + " after the last whole frame "
                             + (partial == 1 ? "is" : "are") + " left out");
    }
    if (promised > maximumFrames)
        return refused ("has " + juce::String (promised) + " frames; at most " + juce::String (maximumFrames) + " can be rendered");
    return input;
}
