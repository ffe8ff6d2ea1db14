/*
 * Checks when a new processor first loads its default preset and what each trigger leaves behind.
 * Opening the editor loads it at once. prepare only schedules a load, which later runs on the
 * message thread. A state that the host restored first stops the load for good, while blobs that
 * restore nothing must not. The helpers read the full saved state and a slot's stored block, and
 * assert the shared picture after a load: A active, both slots on one key with identical blocks
 * and baselines, and neither slot dirty. Without Default.kov, the first factory preset by
 * case-insensitive name is used instead.
 */
#include "support/ProcessorHarness.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

// Which preset a new instance starts from, and when: the editor or the first playback,
// whichever comes first, unless the host restored a state.

using trovanello::test::ProcessorHarness;
using trovanello::test::pumpMessages;
using trovanello::test::pumpMessagesUntil;

namespace
{
    // The factory preset folder inside the test home directory, where the processor keeps its
    // factory presets.
    juce::File factoryFolderInHome()
    {
        return trovanello::test::testHome().getChildFile (".config/kovRIX/TROVANELLO/Presets/Factory");
    }

    // The full processor state as a host would save it, used to compare states byte for byte.
    juce::MemoryBlock stateOf (TrovanelloAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock slotBlock (TrovanelloAudioProcessor& processor, int slot)
    {
        return processor.comparison().getStoredSlotState (slot);
    }

    // Creating the editor is what triggers the load in the editor-first path. The editor itself is
    // destroyed when the unique_ptr leaves scope.
    void openAndCloseEditor (TrovanelloAudioProcessor& processor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        processor.editorBeingDeleted (editor.get());
    }

    // Both slots hold the same freshly loaded preset under one key, A active, nothing dirty.
    void expectDefaultInBothSlots (TrovanelloAudioProcessor& processor, const juce::String& key)
    {
        EXPECT_TRUE (processor.comparison().activeSlot() == 0);
        EXPECT_EQ (processor.comparison().getSlotPresetPath (0), key);
        EXPECT_EQ (processor.comparison().getSlotPresetPath (1), key);
        EXPECT_FALSE (slotBlock (processor, 0).isEmpty());
        EXPECT_EQ (slotBlock (processor, 0), slotBlock (processor, 1));
        EXPECT_EQ (processor.comparison().getSlotBaselineSnapshot (0), processor.comparison().getSlotBaselineSnapshot (1));
        // The baseline snapshot has a fixed size of 211 bytes.
        EXPECT_EQ (processor.comparison().getSlotBaselineSnapshot (0).getSize(), 211u);

        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_FALSE (processor.comparison().isSlotDirty (slot)) << slot;
            EXPECT_EQ (processor.comparison().getSlotDirtyMask (slot), 0u) << slot;
        }
    }
}

TEST (DefaultPreset, ARestoredHostStateWinsForGood)
{
    juce::MemoryBlock saved;
    {
        ProcessorHarness source;
        source.setParameter ("Drive", 42.0f);
        source->comparison().setSlotPresetPath (0, "Factory/Kick Clip");
        source->comparison().switchToSlotB ();
        source.setParameter ("Ceiling", -6.0f);
        source->comparison().setSlotPresetPath (1, "Factory/Snare Crack");
        // Lets pending message-thread work finish before the state is saved.
        pumpMessages (60);
        saved = stateOf (*source);
    }

    ProcessorHarness restored;
    // The restore comes before prepare and before any editor, so it has to win over both triggers.
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (60);
    const auto afterRestore = stateOf (*restored);

    // prepare schedules the default load on a fresh processor, but must not after a restore.
    restored.prepare (48000.0, 256);
    EXPECT_FALSE (restored->isDefaultPresetLoadScheduled());

    openAndCloseEditor (*restored);
    pumpMessages (60);

    // The state after the editor opened and closed must equal the state right after the restore,
    // byte for byte.
    EXPECT_EQ (stateOf (*restored), afterRestore);
    EXPECT_FALSE (restored->comparison().activeSlot() == 0);
    EXPECT_EQ (restored->comparison().getSlotPresetPath (0), "Factory/Kick Clip");
    EXPECT_EQ (restored->comparison().getSlotPresetPath (1), "Factory/Snare Crack");
    // B stayed active, so its Ceiling of -6 is the live value.
    EXPECT_NEAR (restored.plainValue ("Ceiling"), -6.0f, 1.0e-4f);
}

TEST (DefaultPreset, EditorFirstLoadsItAndPlaybackAddsNothing)
{
    ProcessorHarness harness;
    harness.setParameter ("Drive", 55.0f);
    harness.setParameter ("Bypass", 1.0f);

    openAndCloseEditor (*harness);

    // The whole preset, "Bypass" included.
    EXPECT_EQ (harness.plainValue ("Drive"), 0.0f);
    EXPECT_EQ (harness.plainValue ("Bypass"), 0.0f);
    expectDefaultInBothSlots (*harness, "Factory/Default");

    harness.setParameter ("Drive", 30.0f);
    // After the editor-first load, prepare finds nothing to schedule, so the later edit of Drive
    // to 30 survives.
    harness.prepare (44100.0, 512);
    EXPECT_FALSE (harness->isDefaultPresetLoadScheduled());
    pumpMessages (60);
    EXPECT_NEAR (harness.plainValue ("Drive"), 30.0f, 1.0e-3f);
}

TEST (DefaultPreset, PlaybackFirstLoadsItShortlyAfterOnTheMessageThread)
{
    ProcessorHarness harness;
    harness.setParameter ("Drive", 55.0f);

    // prepare only schedules the load, so Drive still reads 55 right after it.
    harness.prepare (44100.0, 512);
    EXPECT_TRUE (harness->isDefaultPresetLoadScheduled());
    EXPECT_EQ (harness->comparison().getSlotPresetPath (0), "");   // not inside prepareToPlay itself
    EXPECT_NEAR (harness.plainValue ("Drive"), 55.0f, 1.0e-3f);

    // Pumps until the comparison reports the default handled, then a little more so any follow-up
    // work settles.
    pumpMessagesUntil ([&] { return harness->comparison().isDefaultPresetHandled(); });
    pumpMessages (50);

    EXPECT_FALSE (harness->isDefaultPresetLoadScheduled());
    EXPECT_EQ (harness.plainValue ("Drive"), 0.0f);
    expectDefaultInBothSlots (*harness, "Factory/Default");

    // Opening the editor afterwards loads nothing more.
    harness.setParameter ("Drive", 30.0f);
    openAndCloseEditor (*harness);
    EXPECT_NEAR (harness.plainValue ("Drive"), 30.0f, 1.0e-3f);
}

TEST (DefaultPreset, WithoutFactoryDefaultTheFirstFactoryPresetIsUsed)
{
    ProcessorHarness harness;
    const auto defaultFile = factoryFolderInHome().getChildFile ("Default.kov");
    // Removing Default.kov forces the fallback. The ASSERT stops the test if there was no file to
    // delete.
    ASSERT_TRUE (defaultFile.deleteFile());

    harness.prepare (48000.0, 128);
    pumpMessagesUntil ([&] { return harness->comparison().isDefaultPresetHandled(); });

    // "808 & Bass Smasher" sorts first among the factory presets, ignoring letter case.
    expectDefaultInBothSlots (*harness, "Factory/808 & Bass Smasher");
    // Drive 49.96 and ClipMode 6 are the values stored in that first preset.
    EXPECT_NEAR (harness.plainValue ("Drive"), 49.96f, 1.0e-3f);
    EXPECT_EQ (harness.plainValue ("ClipMode"), 6.0f);

    { TrovanelloAudioProcessor next; }   // puts Default.kov back for the tests that follow
    EXPECT_TRUE (defaultFile.existsAsFile());
}

TEST (DefaultPreset, AHostileBlobRestoresNothingSoTheDefaultStillArrives)
{
    // Blobs a host might hand over that restore nothing: they must not count as a restored state.
    juce::MemoryBlock garbage ("definitely not a plug-in state", 30);
    juce::MemoryBlock stateOfNothing;
    {
        // A state root with the expected name and attributes whose slot children hold no slot
        // block the processor accepts.
        juce::XmlElement root ("TrovanelloState");
        root.setAttribute ("PluginStateVersion", 3);
        root.setAttribute ("isStateA", 0);
        root.setAttribute ("presetAPath", "User/Planted");
        root.createNewChildElement ("STATE_A")->addTextElement ("bm90IGEgcGFyYW1ldGVyIHRyZWU=");
        root.createNewChildElement ("STATE_B")->addTextElement ("%%%");
        juce::AudioProcessor::copyXmlToBinary (root, stateOfNothing);
    }
    juce::MemoryBlock otherElement;
    // A well-formed binary XML blob whose root is a different element.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), otherElement);

    const std::pair<const char*, juce::MemoryBlock*> blobs[] = {
        { "text bytes", &garbage }, { "state without a valid slot", &stateOfNothing },
        { "another element", &otherElement },
    };

    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE (what);
        ProcessorHarness harness;
        harness.setParameter ("Drive", 55.0f);

        harness->setStateInformation (blob->getData(), (int) blob->getSize());
        // A blob that restores nothing is not recorded as a restored host state.
        EXPECT_FALSE (harness->comparison().wasHostStateRestored());

        harness.prepare (48000.0, 256);
        // So prepare still schedules the default, which arrives and takes Drive from 55 to 0.
        pumpMessagesUntil ([&] { return harness->comparison().isDefaultPresetHandled(); });

        EXPECT_EQ (harness.plainValue ("Drive"), 0.0f);
        expectDefaultInBothSlots (*harness, "Factory/Default");
    }
}
