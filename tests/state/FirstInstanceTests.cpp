/*
 * Checks what constructing the first TrovanelloAudioProcessor in a process does to the preset
 * folders under the test home: the shipped presets and manifest are installed, and Default.kov is
 * rewritten even when it already matches. The first-instance cases rerun the test binary through
 * runChildBody, with an environment variable naming a mode, and ChildBody dispatches on that mode.
 * The last case runs in the parent, after an earlier instance, to show that later instances still
 * restore a deleted preset.
 */
#include "processor/PluginProcessor.h"
#include "state/EmbeddedResources.h"
#include "state/FactoryPresets.h"
#include "support/ChildTestBody.h"
#include "support/TestFiles.h"
#include "PresetFolderFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// What the first plug-in instance of a process does to the preset folders. The pass that runs
// once per process makes these cases depend on being first, so each runs in a child process of
// its own: the test binary started again with only the child body selected.

using namespace presetfiles;

namespace
{
    // ChildBody reads this variable; it is unset in an ordinary run, so the body skips.
    constexpr const char* kChildModeVariable = "TROVANELLO_FIRST_INSTANCE_CHILD";

    juce::File presetsRootInHome()
    {
        // The presets root the processor is expected to use under the test home.
        return trovanello::test::testHome().getChildFile (".config/kovRIX/TROVANELLO/Presets");
    }

    juce::MemoryBlock embeddedPresetFromFile (const juce::String& sourceFileName)
    {
        for (int i = 0; i < kNumEmbeddedResources; ++i)
        {
            if (sourceFileName == kEmbeddedResourceSourceFileNames[i])
            {
                int size = 0;
                const auto* data = findEmbeddedResource (kEmbeddedResourceIdentifiers[i], size);
                return juce::MemoryBlock (data, (size_t) size);
            }
        }

        return {};
    }

    void runChildBody (const char* mode)
    {
        // Starts the binary again with the variable set to mode and only ChildBody selected.
        trovanello::test::runChildTestBody (kChildModeVariable, mode, "FirstInstanceInProcess.ChildBody");
    }

    void expectFreshHomeInstall()
    {
        const auto root = presetsRootInHome();
        // The child must start from a home with no presets root.
        ASSERT_FALSE (root.exists());

        { TrovanelloAudioProcessor first; }

        const auto factory = root.getChildFile ("Factory");
        // The first instance creates both Factory and User.
        EXPECT_TRUE (factory.isDirectory());
        EXPECT_TRUE (root.getChildFile ("User").isDirectory());

        // Exactly the sixteen shipped presets: the legacy names without data wrote nothing.
        std::map<juce::String, juce::MemoryBlock> expected;

        for (const auto& preset : makeShippedPresetList())
            expected[preset.fileName] = embeddedPresetFromFile (preset.fileName);

        // Factory must hold exactly the shipped files with their embedded bytes; any extra file
        // breaks the map equality.
        EXPECT_EQ (snapshotTree (factory), expected);
        EXPECT_FALSE (factory.getChildFile ("A Taste Of Hard Clipping.kov").exists());
        EXPECT_FALSE (factory.getChildFile ("A Taste Of Soft Clipping.kov").exists());

        const auto manifest = root.getChildFile (kShippedPresetManifestName);
        juce::String expectedManifest;

        for (auto* name : { "808 & Bass Smasher", "808 Juice", "A Taste Of Diode", "A Taste Of Tube",
                            "Default", "Dirty Sides", "Get That Loop Singing", "Kick Clip",
                            "Master Push", "Mix Bus Centre Focus", "Sample Revitalised",
                            "Smashed Rooms", "Snare Crack", "Subtle Tube Colour", "Tracking Drums",
                            "Very Excited Bass" })
            expectedManifest << "Factory/" << name << ".kov\n";

        EXPECT_EQ (manifest.getSize(), 436);
        EXPECT_EQ (manifest.loadFileAsString(), expectedManifest);
        EXPECT_FALSE (presetInstallHadProblems.load());

        // Later instances leave current files alone: no second rewrite of Default.kov.
        const auto defaultPreset = factory.getChildFile ("Default.kov");
        const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
        // An old timestamp reveals whether the second instance rewrites the file.
        ASSERT_TRUE (defaultPreset.setLastModificationTime (longAgo));

        { TrovanelloAudioProcessor second; }

        EXPECT_EQ (defaultPreset.getLastModificationTime(), longAgo);
    }

    void expectFirstInstanceRewritesDefault()
    {
        const auto factory = presetsRootInHome().getChildFile ("Factory");
        const auto defaultPreset = factory.getChildFile ("Default.kov");
        const auto bytes = embeddedPresetFromFile ("Default.kov");

        factory.createDirectory();
        // The seeded Default already matches its embedded bytes, so a newer timestamp can only
        // come from a forced rewrite.
        ASSERT_TRUE (defaultPreset.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
        ASSERT_TRUE (defaultPreset.setLastModificationTime (longAgo));

        { TrovanelloAudioProcessor first; }

        EXPECT_NE (defaultPreset.getLastModificationTime(), longAgo);
        EXPECT_EQ (bytesOf (defaultPreset), bytes);
    }
}

TEST (FirstInstanceInProcess, ChildBody)
{
    const juce::String mode (std::getenv (kChildModeVariable));

    if (mode.isEmpty())
        GTEST_SKIP() << "runs only in the child process that the other cases of this suite start";

    if (mode == "fresh")
        expectFreshHomeInstall();
    else if (mode == "seeded")
        expectFirstInstanceRewritesDefault();
    else
        FAIL() << "unknown mode " << mode;
}

TEST (FirstInstanceInProcess, FreshHomeGetsEveryShippedPresetAndTheManifest)
{
    runChildBody ("fresh");
}

TEST (FirstInstanceInProcess, FirstInstanceRewritesTheDefaultPresetOnce)
{
    runChildBody ("seeded");
}

TEST (FirstInstanceInProcess, LaterInstancesRestoreADeletedDefaultThroughTheInstaller)
{
    { TrovanelloAudioProcessor earlier; }   // the once-per-process pass is now behind us

    const auto defaultPreset = presetsRootInHome().getChildFile ("Factory/Default.kov");
    // The delete must succeed, which also confirms that the earlier instance installed Default.
    ASSERT_TRUE (defaultPreset.deleteFile());

    { TrovanelloAudioProcessor later; }

    EXPECT_EQ (bytesOf (defaultPreset), embeddedPresetFromFile ("Default.kov"));
    EXPECT_FALSE (presetInstallHadProblems.load());
}
