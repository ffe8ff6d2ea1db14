#include "processor/PluginProcessor.h"

namespace
{
    // "Factory/Default", else the first factory preset, else the first preset of all.
    juce::String chooseDefaultPresetKey (const PresetManager& presets)
    {
        const juce::String preferred ("Factory/Default");

        if (presets.resolvePresetFile (preferred).existsAsFile())
            return preferred;

        const auto keys = presets.listPresetKeys();

        for (const auto& key : keys)
            if (key.startsWithIgnoreCase ("Factory/"))
                return key;

        return keys.isEmpty() ? juce::String() : keys[0];
    }
}

void TrovanelloAudioProcessor::scheduleDefaultPresetLoad()
{
    const juce::ScopedLock lock (stateLock);

    // After a host restore the timer would only find the rule already decided against.
    if (! defaultPresetHandled.load() && ! hostStateRestored.load())
        defaultPresetTimer.startTimer (1);
}

void TrovanelloAudioProcessor::loadDefaultPresetOnce()
{
    const juce::ScopedLock lock (stateLock);

    // Decided once per instance, whatever the outcome; a restored host state always wins.
    if (defaultPresetHandled.exchange (true) || hostStateRestored.load() || presetManager == nullptr)
        return;

    const auto key = chooseDefaultPresetKey (*presetManager);

    if (key.isEmpty())
        return;

    const auto file = presetManager->resolvePresetFile (key);

    if (! file.existsAsFile())
        return;

    startEditHold (300);

    // Unchecked on purpose: when the file does not load, both slots still take the live state
    // under the chosen key with fresh baselines.
    presetManager->loadPresetFile (file);

    isStateA.exchange (true);
    captureLiveState (0);
    captureLiveState (1);
    slotsCaptured.store (true);

    setSlotPresetPath (0, key);
    setSlotPresetPath (1, key);
    captureSlotBaseline (0);
    captureSlotBaseline (1);

    for (int slot = 0; slot < 2; ++slot)
        setSlotDirtyMask (slot, 0);

    clearEditHold();
    signalStateChange();
}

void TrovanelloAudioProcessor::DefaultPresetTimer::timerCallback()
{
    stopTimer();
    owner.loadDefaultPresetOnce();
}
