// Bit-exact guard for the whole plug-in: a table of settings is rendered through the processor in
// host-sized blocks and each output is hashed; saved states and user preset files are hashed the
// same way. The digests were taken from the code before a restructuring and are committed in
// tests/processor/reference/output-digests.txt, so any change to what a user hears or saves shows
// up here with the name of the setting.
//
// To take the digests again on purpose (after a deliberate change of the sound or of the saved
// bytes), run with TROVANELLO_WRITE_DIGESTS=1: the table file is rewritten and the test skips.
//     TROVANELLO_WRITE_DIGESTS=1 build/test-debug/trovanello-tests --gtest_filter='OutputDigest.*'

#include "processor/EngineRun.h"
#include "state/StateTestSupport.h"
#include "state/UserPresetSave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace trovanello::test
{
namespace
{
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash as an argument so that calls can be chained over several buffers. It
// hashes bytes as they lie in memory, so float digests follow the platform's byte order.
std::uint64_t fnv1a (const void* data, size_t size, std::uint64_t hash = kFnvOffset)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kFnvPrime;
    return hash;
}

// Hashes the channels in order into one chained FNV-1a value. Because it works on bit patterns,
// outputs that compare equal as floats, such as 0 and -0, can still change the digest.
std::uint64_t digestOf (const Signal& signal)
{
    auto hash = kFnvOffset;
    for (const auto& channel : signal)
        hash = fnv1a (channel.data(), channel.size() * sizeof (float), hash);
    return hash;
}

// Always 16 zero-padded hex digits with no space, which readDigestTable relies on when it splits
// each line at its last space.
std::string hex (std::uint64_t value)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) value);
    return text;
}

// A signal built from integers only, so that its samples do not depend on the maths library:
// silence, a hot programme of two wrapped ramps and pseudo-random noise, single-sample clicks,
// a gap of silence, a loud burst that decays, and a quiet tail.
Signal testSignal (int channels, int length)
{
    Signal signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    // One generator is shared by all channels and sections. The channel loop is nested inside the
    // sample loop, and only some sections draw from it, so any change to that order changes every
    // later noise sample.
    std::uint32_t state = 0x2545f491u;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (int) (state >> 9) / 4194304.0f - 1.0f;   // -1 .. 1 in steps of 2^-22
    };

    for (int i = 0; i < length; ++i)
    {
        // Example: at 44.1 kHz the length is 17640 samples, so section 1 begins at sample 2205.
        const auto section = (8 * i) / length;   // eight equal sections
        for (int ch = 0; ch < channels; ++ch)
        {
            // Different ramp periods make left and right differ, so the stages that work on mid
            // and side both get a non-zero signal.
            const auto period = ch == 0 ? 101 : 67;
            // Runs from -1 up to just below 1. With a period of 101, i % 101 = 0 gives -1 and 100
            // gives about 0.980.
            const auto ramp = (float) (i % period) / (float) period * 2.0f - 1.0f;
            float x = 0.0f;

            switch (section)
            {
                case 0:  x = 0.0f; break;
                case 1:
                case 2:  x = 0.7f * ramp + 0.4f * noise(); break;
                // Clicks fall only on multiples of 997 inside section 3. A click sample does not
                // draw noise.
                case 3:  x = (i % 997 == 0) ? (ch == 0 ? 1.9f : -1.4f) : 0.05f * noise(); break;
                case 4:  x = 0.0f; break;
                // Decays linearly from 2.5 times the noise down to 2.5/(length/8). At 44.1 kHz,
                // length/8 is 2205 and section 5 starts at sample 11025, where the factor is
                // exactly 1.
                case 5:  x = 2.5f * noise() * (float) (length / 8 - i % (length / 8)) / (float) (length / 8); break;
                case 6:  x = 0.9f * ramp * (ch == 0 ? 1.0f : -0.5f); break;
                default: x = 0.01f * ramp; break;
            }

            signal[(size_t) ch][(size_t) i] = x;
        }
    }
    return signal;
}

// A marker compared by content with strcmp, so a Change with this id toggles delta listening and
// never reaches run.set.
const char* const kDeltaListen = "delta listen";

struct Change
{
    int eighth;          // applied before the first block that starts in this eighth of the signal
    const char* id;      // a parameter id, or kDeltaListen
    float value;
};

// The name becomes the key in the digest table, so it has to be unique. The settings are in place
// before processing starts; the changes are applied during the run.
struct RenderCase
{
    std::string name;
    double rate;
    int channels;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<Change> changes;
};

// Host block sizes, repeated: small, odd, single samples and blocks above the announced size.
constexpr int kBlockSizes[] = { 512, 37, 1, 256, 777, 64, 509, 128, 2048, 3 };

// Processes the test signal in place: the returned signal is the buffer that was fed in, now
// overwritten with the output.
Signal render (const RenderCase& c)
{
    EngineRun run (c.rate, c.channels, {}, 512);
    // Prepared again with the settings in place, so that every smoother starts at its value.
    for (const auto& [id, value] : c.settings)
        run.set (id, value);
    // The announced block size stays 512, even though blocks of 777 and 2048 follow.
    run.harness.prepare (c.rate, 512, c.channels);

    // 0.4 seconds of audio: 17640 samples at 44.1 kHz and 38400 at 96 kHz.
    const auto length = (int) (c.rate * 0.4);
    auto output = testSignal (c.channels, length);
    // A copy, so that a change can be marked as applied by clearing its id without altering the
    // case.
    auto changes = c.changes;

    for (int offset = 0, block = 0; offset < length; ++block)
    {
        for (auto& change : changes)
        {
            // Multiplying both sides avoids integer division. Example: with eighth 2 and length
            // 17640 the boundary is 4410; the block sizes put the block starts at 4332 and then
            // 4335 and 4847, so the change is applied at 4847. Changes due at the same point are
            // applied in list order.
            if (change.id != nullptr && offset * 8 >= change.eighth * length)
            {
                if (std::strcmp (change.id, kDeltaListen) == 0)
                    run.harness->setDeltaListen (change.value > 0.5f);
                else
                    run.set (change.id, change.value);
                change.id = nullptr;
            }
        }

        // The sizes repeat every ten blocks. The last block is cut to the samples that remain.
        const auto n = std::min (kBlockSizes[block % (int) std::size (kBlockSizes)], length - offset);
        std::vector<float*> pointers;
        for (auto& channel : output)
            pointers.push_back (channel.data() + offset);
        juce::AudioBuffer<float> buffer (pointers.data(), c.channels, n);
        run.harness.process (buffer);
        offset += n;
    }

    return output;
}

// Builds 85 cases: 30 at 44.1 kHz, 3 Tape cases at 96k, 30 hot cases at 96k, and 22 feature cases.
std::vector<RenderCase> renderCases()
{
    // The position in each array is the value given to ClipMode and Oversampling.
    static const char* const modes[] = { "Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush" };
    static const char* const factors[] = { "ZERO", "HQ", "ULTRA" };
    std::vector<RenderCase> cases;

    for (int mode = 0; mode < 10; ++mode)
        for (int os = 0; os < 3; ++os)
            cases.push_back ({ std::string (modes[mode]) + " " + factors[os] + " 44.1k", 44100.0, 2,
                               { { "ClipMode", (float) mode }, { "Oversampling", (float) os }, { "Drive", 65.0f },
                                 { "Ceiling", -3.0f } }, {} });

    for (int os = 0; os < 3; ++os)
        cases.push_back ({ std::string ("Tape ") + factors[os] + " 96k", 96000.0, 2,
                           { { "ClipMode", 3.0f }, { "Oversampling", (float) os }, { "Drive", 40.0f } }, {} });

    for (int mode = 0; mode < 10; ++mode)
        for (int os = 0; os < 3; ++os)
            cases.push_back ({ std::string (modes[mode]) + " " + factors[os] + " 96k hot", 96000.0, 2,
                               { { "ClipMode", (float) mode }, { "Oversampling", (float) os }, { "Drive", 90.0f },
                                 { "Input", 4.0f } }, {} });

    const std::vector<std::pair<const char*, float>> hot { { "Drive", 80.0f }, { "Input", 6.0f }, { "ClipMode", 1.0f } };
    // Adds the extra settings after the hot base. Settings are set in order, so a repeated id,
    // such as ClipMode 8 in "dual mono ULTRA 96k", is set last and is the value in place.
    auto with = [&hot] (std::vector<std::pair<const char*, float>> extra)
    {
        auto all = hot;
        all.insert (all.end(), extra.begin(), extra.end());
        return all;
    };

    const std::vector<RenderCase> features {
        { "defaults 44.1k", 44100.0, 2, {}, {} },
        { "mid/side pre HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f }, { "MidVolume", -6.0f }, { "SideVolume", 6.0f } }), {} },
        { "mid/side post HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f }, { "MidVolume", -6.0f }, { "SideVolume", 6.0f }, { "MSPostClip", 1.0f } }), {} },
        { "mid/side post ZERO side off", 44100.0, 2, with ({ { "MidVolume", 3.0f }, { "SideVolume", -61.0f }, { "MSPostClip", 1.0f } }), {} },
        { "dual mono HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f }, { "DualMono", 1.0f } }), {} },
        { "dual mono ULTRA 96k", 96000.0, 2, with ({ { "Oversampling", 2.0f }, { "DualMono", 1.0f }, { "ClipMode", 8.0f } }), {} },
        { "filters ZERO", 44100.0, 2, with ({ { "OutputHPF", 120.0f }, { "OutputLPF", 6000.0f } }), {} },
        { "filters ULTRA 96k", 96000.0, 2, with ({ { "Oversampling", 2.0f }, { "OutputHPF", 40.0f }, { "OutputLPF", 12000.0f } }), {} },
        { "filters moving HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f } }),
          { { 2, "OutputHPF", 300.0f }, { 3, "OutputLPF", 900.0f }, { 5, "OutputHPF", 0.0f }, { 6, "OutputLPF", 20000.0f } } },
        { "limiter off output up", 44100.0, 2, with ({ { "SafeLimiterMode", 0.0f }, { "Output", 9.0f } }), {} },
        { "limiter aggro HQ", 44100.0, 2, with ({ { "SafeLimiterMode", 2.0f }, { "Output", 6.0f }, { "Oversampling", 1.0f } }), {} },
        { "deep ceiling ULTRA", 44100.0, 2, with ({ { "Ceiling", -24.0f }, { "Oversampling", 2.0f } }), {} },
        { "delta HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f } }), { { 0, kDeltaListen, 1.0f } } },
        { "delta toggled ULTRA", 44100.0, 2, with ({ { "Oversampling", 2.0f } }), { { 2, kDeltaListen, 1.0f }, { 5, kDeltaListen, 0.0f } } },
        { "bypass HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f }, { "Bypass", 1.0f } }), {} },
        { "bypass toggled ULTRA 96k", 96000.0, 2, with ({ { "Oversampling", 2.0f } }), { { 2, "Bypass", 1.0f }, { 5, "Bypass", 0.0f } } },
        { "drive and mode automated HQ", 44100.0, 2, with ({ { "Oversampling", 1.0f } }),
          { { 1, "Drive", 10.0f }, { 2, "ClipMode", 6.0f }, { 3, "Drive", 100.0f }, { 5, "Ceiling", -12.0f }, { 6, "Output", -6.0f } } },
        { "switch ZERO to ULTRA live", 44100.0, 2, with ({}), { { 2, "Oversampling", 2.0f } } },
        { "switch HQ to ZERO live", 44100.0, 2, with ({ { "Oversampling", 1.0f } }), { { 3, "Oversampling", 0.0f } } },
        { "switch HQ to ULTRA to ZERO live 96k", 96000.0, 2, with ({ { "Oversampling", 1.0f } }),
          { { 2, "Oversampling", 2.0f }, { 5, "Oversampling", 0.0f } } },
        { "mono HQ", 44100.0, 1, with ({ { "Oversampling", 1.0f }, { "MidVolume", -6.0f } }), {} },
        { "mono ULTRA 96k delta", 96000.0, 1, with ({ { "Oversampling", 2.0f } }), { { 1, kDeltaListen, 1.0f } } },
    };

    cases.insert (cases.end(), features.begin(), features.end());
    return cases;
}

juce::File digestTable()
{
    // Resolved from the source directory, so a rewrite updates the committed file and not a copy
    // in the build tree.
    return juce::File (TROVANELLO_SOURCE_DIR).getChildFile ("tests/processor/reference/output-digests.txt");
}

bool writingDigests()
{
    const auto* flag = std::getenv ("TROVANELLO_WRITE_DIGESTS");
    // Only the exact value "1" turns rewriting on.
    return flag != nullptr && std::strcmp (flag, "1") == 0;
}

// Splits each line at its last space, so names may contain spaces but digests may not. Blank lines
// and lines starting with # are skipped. A missing file gives an empty table. If a name repeats,
// its last line wins.
std::map<std::string, std::string> readDigestTable()
{
    std::map<std::string, std::string> table;
    juce::StringArray lines;
    digestTable().readLines (lines);
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            table[line.upToLastOccurrenceOf (" ", false, false).toStdString()] =
                line.fromLastOccurrenceOf (" ", false, false).toStdString();
    return table;
}

// Saved state bytes and user preset file bytes for fixed settings.
std::vector<std::pair<std::string, std::string>> savedByteDigests()
{
    std::vector<std::pair<std::string, std::string>> digests;
    auto blobDigest = [] (TrovanelloAudioProcessor& p)
    {
        const auto block = saveState (p);
        return hex (fnv1a (block.getData(), block.getSize()));
    };

    {
        EngineRun run (44100.0, 2, {});
        digests.emplace_back ("state: defaults", blobDigest (*run.harness));

        // These edits go to slot A, the one active after construction.
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "Drive", 37.25f }, { "Ceiling", -3.5f }, { "ClipMode", 4.0f }, { "OutputHPF", 120.0f },
                 { "OutputLPF", 9000.0f }, { "MidVolume", -61.0f }, { "Oversampling", 2.0f }, { "Bypass", 1.0f } })
            run.set (id, value);
        digests.emplace_back ("state: edited slot A", blobDigest (*run.harness));

        // Slot B's digest covers the state after switching and editing B, with A's edits still
        // held.
        run.harness->comparison().switchToSlotB();
        run.set ("Input", -4.5f);
        run.set ("DualMono", 1.0f);
        digests.emplace_back ("state: edited slot B", blobDigest (*run.harness));

        juce::String key;
        const auto result = saveUserPreset (*run.harness->presetManager, "Digest", key);
        const auto file = run.harness->presetManager->getPresetsRoot().getChildFile ("User/Digest.kov");
        juce::MemoryBlock bytes;
        // A failed save or a failed read records "unsaved" in place of a digest.
        const bool read = result.wasSaved() && file.loadFileAsData (bytes);
        digests.emplace_back ("preset file: edited slot B", read ? hex (fnv1a (bytes.getData(), bytes.getSize())) : "unsaved");
        // Deleted in every case, so repeated runs do not leave presets behind in the user folder.
        file.deleteFile();
    }

    return digests;
}
} // namespace

TEST (OutputDigest, RenderedOutputsAndSavedBytesMatchTheCommittedTable)
{
    std::vector<std::pair<std::string, std::string>> digests;
    // Each case gets a fresh EngineRun inside render, so no state carries over from one case to
    // the next.
    for (const auto& c : renderCases())
        digests.emplace_back ("render: " + c.name, hex (digestOf (render (c))));
    for (const auto& entry : savedByteDigests())
        digests.push_back (entry);

    if (writingDigests())
    {
        juce::String text ("# name digest (FNV-1a 64 over float bit patterns or saved bytes); rewrite with "
                           "TROVANELLO_WRITE_DIGESTS=1\n");
        for (const auto& [name, digest] : digests)
            text << name << " " << digest << "\n";
        ASSERT_TRUE (digestTable().replaceWithText (text));
        // Skipped after rewriting, so the table just written is never compared against the digests
        // it came from.
        GTEST_SKIP() << "digest table rewritten: " << digestTable().getFullPathName();
    }

    const auto table = readDigestTable();
    ASSERT_FALSE (table.empty()) << "missing digest table " << digestTable().getFullPathName();
    // Catches rows left over for cases that no longer exist, which the lookup loop below cannot
    // see.
    EXPECT_EQ (table.size(), digests.size()) << "the table and the cases differ; regenerate deliberately";

    for (const auto& [name, digest] : digests)
    {
        const auto expected = table.find (name);
        if (expected == table.end())
            ADD_FAILURE() << "no committed digest for: " << name;
        else
            EXPECT_EQ (digest, expected->second) << "output changed for: " << name;
    }
}
} // namespace trovanello::test
