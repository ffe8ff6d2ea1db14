// What the window's message thread spends on one flip of the preset's modified mark with 5,000
// user presets on disk: the parameter change, the 100 ms tick that sees the processor's state
// counter move, and the poll that redraws the preset name. "x_reference" is the time of one flip
// divided by the time of one block of the reference in bench/ReferenceRounds.h, measured in the
// same rounds; "ns_per_flip" is the flip's own median time.

#include "bench/ReferenceRounds.h"
#include "processor/PluginProcessor.h"
#include "state/PresetManager.h"
#include "tests/editor/EditorTestSeam.h"
#include "tests/state/PresetFolderFiles.h"

#include <memory>

namespace
{
constexpr int kUserPresets = 5000;

// Copies of the shipped default preset in the User folder, then every preset folder given a time
// well in the past: a folder changed a moment ago is always listed again, by design.
bool fillUserFolder (const PresetManager& presets)
{
    const auto text = presets.resolvePresetFile ("Factory/Default").loadFileAsString();
    if (text.isEmpty())
        return false;

    const auto user = presets.getUserFolder();
    for (int i = 0; i < kUserPresets; ++i)
    {
        const auto file = user.getChildFile ("Preset " + juce::String (i) + ".kov");
        if (! file.existsAsFile() && ! file.replaceWithText (text))
            return false;
    }

    presetfiles::ageFolders (presets.getPresetsRoot());
    return true;
}
} // namespace

static void Preset_ModifiedMarkFlip_5000UserPresets (benchmark::State& state)
{
    using namespace trovanello::bench;

    auto processor = std::make_unique<TrovanelloAudioProcessor>();
    processor->comparison().declineDefaultPreset();

    if (processor->presetManager == nullptr || ! fillUserFolder (*processor->presetManager))
    {
        state.SkipWithError ("the User folder could not be filled");
        return;
    }

    auto editor = std::make_unique<TrovanelloAudioProcessorEditor> (*processor);
    const auto parts = EditorTestSeam::parts (*editor);
    parts.presets.loadPreset ("User/Preset 0");
    auto& refresh = parts.refresh;
    auto& poller = EditorTestSeam::poller (*editor);
    refresh.timerCallback();
    poller.timerCallback();

    auto* drive = processor->valueTreeState.getParameter ("Drive");
    const auto clean = drive->getValue();
    bool dirty = false;

    auto flip = [&]
    {
        dirty = ! dirty;
        drive->setValueNotifyingHost (dirty ? (clean < 0.5f ? 0.75f : 0.25f) : clean);
        refresh.timerCallback();
        poller.timerCallback();
    };

    // Only a flip that moves the state counter measures what it should.
    const auto counterBefore = processor->getStateChangeCounter();
    flip();
    flip();

    if (processor->getStateChangeCounter() == counterBefore || EditorTestSeam::presetState (*editor).presetList.size() < (size_t) kUserPresets)
        state.SkipWithError ("the modified mark did not flip");
    else
        measureRoundsAgainstReference (state, flip, { 4, 1.0, 64, 1.0, "ns_per_flip" });

    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
BENCHMARK (Preset_ModifiedMarkFlip_5000UserPresets)->Iterations (1)->Unit (benchmark::kMillisecond);
