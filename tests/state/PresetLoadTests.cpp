#include <gtest/gtest.h>

#include "tests/state/PresetFolderFiles.h"
#include "tests/state/StateTestSupport.h"

// Loading a preset into the active slot, the step every preset flow of the window ends in, without
// a window.

using namespace trovanello::test;

namespace
{
// A fresh processor whose User folder is empty again afterwards.
struct PresetLoadBench
{
    ProcessorHarness harness;
    TrovanelloAudioProcessor& p = *harness;
    ComparisonState& comparison = p.comparison();

    ~PresetLoadBench()
    {
        const auto user = p.presetManager->getUserFolder();
        user.deleteRecursively();
        user.createDirectory();
    }

    juce::File userFile (const juce::String& name) const
    {
        return p.presetManager->getUserFolder().getChildFile (name + ".kov");
    }

    void writeUserPreset (const juce::String& name, const std::map<juce::String, juce::String>& changed = {})
    {
        writePreset (p, "User/" + name + ".kov", defaultPresetTextWith (changed));
    }

    int hostIndex (const juce::String& id) const
    {
        return p.valueTreeState.getParameter (id)->getParameterIndex();
    }
};
} // namespace

// A preset never switches the plug-in's own bypass, not even for a moment: neither the host nor
// the audio side hears of "Bypass", and the live tree is the one a preset with the live "Bypass"
// in its file gives, to the byte.
TEST (PresetLoadIntoSlot, BypassStaysAsItWas)
{
    struct Row { bool bypassOn; const char* presetBypass; };
    const Row rows[] { { true, "0.0" }, { false, "1.0" }, { true, "1.0" }, { false, "0.0" } };

    for (const auto& row : rows)
    {
        const auto what = juce::String (row.bypassOn ? "on" : "off") + " / preset " + row.presetBypass;
        const auto live = row.bypassOn ? "1.0" : "0.0";
        PresetLoadBench b, reference;

        // Both processors share the preset folders.
        b.writeUserPreset ("Loaded", { { "Bypass", row.presetBypass }, { "Drive", "4.0" } });
        b.writeUserPreset ("Reference", { { "Bypass", live }, { "Drive", "4.0" } });
        for (auto* bench : { &b, &reference })
            bench->harness.setParameter ("Bypass", row.bypassOn ? 1.0f : 0.0f);

        HostNotifications host;
        BypassListener audioSide (b.p.valueTreeState);
        b.p.addListener (&host);
        const auto loaded = b.comparison.loadPresetIntoActiveSlot ("User/Loaded");
        b.p.removeListener (&host);
        ASSERT_TRUE (reference.comparison.loadPresetIntoActiveSlot ("User/Reference").loaded) << what;

        EXPECT_TRUE (loaded.loaded) << what;
        EXPECT_FLOAT_EQ (b.harness.plainValue ("Drive"), 4.0f) << what;
        EXPECT_EQ (b.harness.plainValue ("Bypass") > 0.5f, row.bypassOn) << what;
        EXPECT_EQ (host.parameterChanges[b.hostIndex ("Bypass")], 0) << what;
        EXPECT_EQ (audioSide.changes.load(), 0) << what;
        EXPECT_EQ (liveTreeText (b.p), liveTreeText (reference.p)) << what;
    }
}

TEST (PresetLoadIntoSlot, TheActiveSlotTakesTheKeyAndAFreshBaseline)
{
    PresetLoadBench b;
    auto& comparison = b.comparison;
    b.writeUserPreset ("A", { { "Drive", "6.0" } });

    // An empty key loads and stores the default preset.
    b.harness.setParameter ("Drive", 9.0f);
    const auto loadedDefault = comparison.loadPresetIntoActiveSlot ("");
    EXPECT_TRUE (loadedDefault.loaded);
    EXPECT_EQ (loadedDefault.slot, 0);
    EXPECT_EQ (loadedDefault.key, "Factory/Default");
    EXPECT_EQ (comparison.getSlotPresetPath (0), "Factory/Default");
    EXPECT_FLOAT_EQ (b.harness.plainValue ("Drive"), 0.0f);

    // Slot B active: only B changes.
    b.harness.setParameter ("Drive", 2.0f);
    comparison.switchToSlotB();
    const auto baselineA = comparison.getSlotBaselineSnapshot (0);
    const auto keyA = comparison.getSlotPresetPath (0);
    const auto dirtyA = comparison.getSlotDirtyMask (0);
    b.harness.setParameter ("Input", 3.0f);

    const auto loaded = comparison.loadPresetIntoActiveSlot ("User/A");
    EXPECT_TRUE (loaded.loaded);
    EXPECT_EQ (loaded.slot, 1);
    EXPECT_EQ (loaded.key, "User/A");
    EXPECT_FLOAT_EQ (b.harness.plainValue ("Drive"), 6.0f);
    EXPECT_EQ (comparison.getSlotPresetPath (1), "User/A");
    EXPECT_FALSE (comparison.isSlotDirty (1));
    EXPECT_FLOAT_EQ (comparison.getSlotBaselineValues (1)[(size_t) comparison.findTrackedParameterIndex ("Drive")],
                     b.p.valueTreeState.getParameter ("Drive")->getValue());
    EXPECT_EQ (comparison.getSlotPresetPath (0), keyA);
    EXPECT_EQ (comparison.getSlotBaselineSnapshot (0), baselineA);
    EXPECT_EQ (comparison.getSlotDirtyMask (0), dirtyA);
    EXPECT_NE (dirtyA, 0u);
}

// A preset that cannot be loaded leaves everything as it was: the live values, the slot's key,
// baseline and mask, and the change counter the window redraws by.
TEST (PresetLoadIntoSlot, APresetThatDoesNotLoadChangesNothing)
{
    PresetLoadBench b;
    auto& comparison = b.comparison;
    b.writeUserPreset ("Good", { { "Drive", "5.0" } });
    ASSERT_TRUE (comparison.loadPresetIntoActiveSlot ("User/Good").loaded);
    b.harness.setParameter ("Input", 2.0f);
    b.harness.setParameter ("Bypass", 1.0f);

    presetfiles::writeText (b.userFile ("Broken"), "<TROVANELLOParams><PARAM id=\"Drive\" value=");
    presetfiles::writeText (b.userFile ("Other"), "<OtherParams><PARAM id=\"Drive\" value=\"1.0\"/></OtherParams>");
    b.userFile ("Folder").createDirectory();

    for (const auto* key : { "User/Broken", "User/Other", "User/Missing", "User/Folder", "../Good", "Missing" })
    {
        SCOPED_TRACE (key);
        const auto live = liveTreeText (b.p);
        const auto baseline = comparison.getSlotBaselineSnapshot (0);
        const auto mask = comparison.getSlotDirtyMask (0);
        const auto counter = comparison.getStateChangeCounter();

        EXPECT_FALSE (comparison.loadPresetIntoActiveSlot (key).loaded);

        EXPECT_EQ (liveTreeText (b.p), live);
        EXPECT_EQ (comparison.getSlotPresetPath (0), "User/Good");
        EXPECT_EQ (comparison.getSlotBaselineSnapshot (0), baseline);
        EXPECT_EQ (comparison.getSlotDirtyMask (0), mask);
        EXPECT_EQ (comparison.getStateChangeCounter(), counter);
    }
}
