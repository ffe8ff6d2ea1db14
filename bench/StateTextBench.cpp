// Reading outside documents made of character references against reading a plain document of
// the same size: a host state of 8 MiB through setStateInformation and a preset of 1 MiB through
// the preset load. Each round reads the plain document, then the subject; "x_plain" is the median
// of the rounds' ratios of the two times, "ms_subject" the subject's median time per read.
//
// Subjects: the states and presets that once took seconds to minutes (refused now), and the
// documents within every cap that cost the framework's parser most (accepted, read in linear time).

#include <benchmark/benchmark.h>

#include "bench/ReferenceRounds.h"
#include "processor/PluginProcessor.h"
#include "state/PresetManager.h"
#include "state/UntrustedXml.h"
#include "tests/state/ParameterStateHolder.h"
#include "tests/support/ReferenceHeavyDocuments.h"

#include <functional>
#include <memory>

namespace
{
using trovanello::test::binaryXmlBody;
using trovanello::test::repeated;
using trovanello::test::withPresetAPath;

constexpr int kRounds = 9;

void measureAgainstPlain (benchmark::State& state, const std::function<void()>& subject, const std::function<void()>& plain)
{
    using trovanello::bench::median;
    using trovanello::bench::nanosecondsFor;

    nanosecondsFor (plain, 1);
    nanosecondsFor (subject, 1);

    std::vector<double> ratios, subjectTimes;

    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            const auto plainNs = nanosecondsFor (plain, 1);
            const auto subjectNs = nanosecondsFor (subject, 1);
            ratios.push_back (subjectNs / plainNs);
            subjectTimes.push_back (subjectNs * 1.0e-6);
        }
    }

    state.counters["x_plain"] = median (ratios);
    state.counters["ms_subject"] = median (subjectTimes);
}

// A state the plug-in wrote, with keys on both slots.
juce::MemoryBlock writtenState()
{
    TrovanelloAudioProcessor processor;
    processor.comparison().declineDefaultPreset();
    processor.comparison().setSlotPresetPath (0, "User/A");
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The written state's key replaced by the value, padded with a plain root attribute to the size.
juce::MemoryBlock stateOfSize (const std::string& keyValue, const std::string& extraAttributes, size_t size)
{
    const auto text = binaryXmlBody (withPresetAPath (writtenState(), keyValue));
    const auto rootEnd = text.find ('>', text.find ("<TrovanelloState"));
    auto padded = text.substr (0, rootEnd) + extraAttributes;
    const auto fill = size > padded.size() + (text.size() - rootEnd) + 8 ? size - padded.size() - (text.size() - rootEnd) - 8 : 0;
    padded += " pad=\"" + std::string (fill, 'x') + "\"" + text.substr (rootEnd);
    return trovanello::test::binaryText (padded);
}

// The most references a document may hold, in values at the per-value cap, with plain text
// between them so that the document reaches the size.
std::string spreadReferences (size_t size, int references)
{
    std::string attributes;
    const auto values = references / kMaxUntrustedReferencesPerValue;
    const auto pad = std::string (size / (size_t) references > 6 ? size / (size_t) references - 6 : 0, 'x');

    for (int value = 0; value < values; ++value)
        attributes += " r" + std::to_string (value) + "=\"" + repeated (pad + "&#65;", (size_t) kMaxUntrustedReferencesPerValue) + "\"";

    return attributes;
}

// Whether a fresh instance takes the state: a subject that is not decided as meant measures
// something else.
bool restores (const juce::MemoryBlock& blob)
{
    TrovanelloAudioProcessor processor;
    processor.comparison().declineDefaultPreset();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    return processor.comparison().wasHostStateRestored();
}

void readStates (benchmark::State& state, const juce::MemoryBlock& subject, bool accepted)
{
    const auto plain = stateOfSize ("User/A", {}, binaryXmlBody (subject).size());

    if (! restores (plain) || restores (subject) != accepted)
    {
        state.SkipWithError ("a document was not decided as meant");
        return;
    }

    TrovanelloAudioProcessor processor;
    processor.comparison().declineDefaultPreset();

    measureAgainstPlain (state,
                         [&] { processor.setStateInformation (subject.getData(), (int) subject.getSize()); },
                         [&] { processor.setStateInformation (plain.getData(), (int) plain.getSize()); });
}

void readPresets (benchmark::State& state, const std::string& subject, bool accepted)
{
    // A little smaller: the completed tree of a preset must still fit a slot block.
    const auto plain = trovanello::test::presetWithRootAttribute (std::string (subject.size() - 4096, 'x'));
    ParameterStateHolder holder;

    if (! loadPresetData (holder.state, plain.data(), plain.size()) || loadPresetData (holder.state, subject.data(), subject.size()) != accepted)
    {
        state.SkipWithError ("a document was not decided as meant");
        return;
    }

    measureAgainstPlain (state,
                         [&] { benchmark::DoNotOptimize (loadPresetData (holder.state, subject.data(), subject.size())); },
                         [&] { benchmark::DoNotOptimize (loadPresetData (holder.state, plain.data(), plain.size())); });
}
} // namespace

static void StateText_Key_xxxRef_x262000 (benchmark::State& state)
{
    readStates (state, withPresetAPath (writtenState(), trovanello::test::referenceHeavyKeys()[0].text), false);
}
BENCHMARK (StateText_Key_xxxRef_x262000)->Iterations (1)->Unit (benchmark::kMillisecond);

static void StateText_Key_20xRef_x262000 (benchmark::State& state)
{
    readStates (state, withPresetAPath (writtenState(), trovanello::test::referenceHeavyKeys()[1].text), false);
}
BENCHMARK (StateText_Key_20xRef_x262000)->Iterations (1)->Unit (benchmark::kMillisecond);

// 8 MiB of state text holding every reference the caps allow, accepted.
static void StateText_8MiB_MostReferencesAccepted (benchmark::State& state)
{
    constexpr auto size = kMaxUntrustedStateTextBytes - 4096;
    readStates (state, stateOfSize ("User/A", spreadReferences (size, kMaxUntrustedReferences), size), true);
}
BENCHMARK (StateText_8MiB_MostReferencesAccepted)->Iterations (1)->Unit (benchmark::kMillisecond);

// 8 MiB of state text in one key, its references last, accepted with the key dropped.
static void StateText_8MiB_KeyWithReferencesLast (benchmark::State& state)
{
    constexpr auto size = kMaxUntrustedStateTextBytes - 4096;
    const auto references = repeated ("&#65;", (size_t) kMaxUntrustedReferencesPerValue);
    readStates (state, withPresetAPath (writtenState(), std::string (size - 3 * references.size(), 'x') + references), true);
}
BENCHMARK (StateText_8MiB_KeyWithReferencesLast)->Iterations (1)->Unit (benchmark::kMillisecond);

static void PresetText_xxxRef_x131000 (benchmark::State& state)
{
    readPresets (state, trovanello::test::presetWithRootAttribute (trovanello::test::referenceHeavyPresetValues()[0].text), false);
}
BENCHMARK (PresetText_xxxRef_x131000)->Iterations (1)->Unit (benchmark::kMillisecond);

static void PresetText_Ref_x209000 (benchmark::State& state)
{
    readPresets (state, trovanello::test::presetWithRootAttribute (trovanello::test::referenceHeavyPresetValues()[1].text), false);
}
BENCHMARK (PresetText_Ref_x209000)->Iterations (1)->Unit (benchmark::kMillisecond);

// 1 MiB of preset made of references at the per-value cap, as densely as a megabyte holds them, accepted.
static void PresetText_1MiB_DenseReferencesAccepted (benchmark::State& state)
{
    std::string attributes;

    for (int value = 0; attributes.size() + 5 * (size_t) kMaxUntrustedReferencesPerValue + 64 < kMaxUntrustedBlockBytes - 256; ++value)
        attributes += " r" + std::to_string (value) + "=\"" + repeated ("&#65;", (size_t) kMaxUntrustedReferencesPerValue) + "\"";

    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TROVANELLOParams" + attributes
                    + "><PARAM id=\"Drive\" value=\"7\"/></TROVANELLOParams>\n";
    readPresets (state, text, true);
}
BENCHMARK (PresetText_1MiB_DenseReferencesAccepted)->Iterations (1)->Unit (benchmark::kMillisecond);
