#include "editor/PresetControls.h"

#include "editor/PluginEditor.h"

PresetControls::PresetControls (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

void PresetControls::refreshPresetList()
{
    presetListLoaded = true;
}

void PresetControls::updatePresetDisplay()
{
    // The active slot's preset name; the browser's own rules for it (modified mark, empty key)
    // come with the preset flows.
    const auto& key = slotPresetKeys[(size_t) juce::jlimit (0, 1, editor.processor.comparison().activeSlot())];
    const auto name = key.fromLastOccurrenceOf ("/", false, false);
    editor.topBar.presetDisplayButton.setText (name.isNotEmpty() ? name : juce::String ("Default"));
}

void PresetControls::togglePresetMenu()
{
}

void PresetControls::showPresetMenu()
{
}

void PresetControls::stepPreset (int)
{
}
