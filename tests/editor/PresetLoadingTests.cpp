#include "PresetTestSupport.h"
#include "StateClipboardSupport.h"

#include <functional>

#include "support/HangWatchdog.h"
#include "support/ReferenceHeavyDocuments.h"

using namespace presettest;

using trovanello::test::BypassListener;
using trovanello::test::HostNotifications;

TEST (PresetLoading, TheActiveSlotTakesTheKeyAndAFreshBaseline)
{
    PresetEditorFixture f;
    auto& e = f.open();
    auto& comparison = f.harness->comparison();
    f.writeUserPreset ("A", { { "Drive", "6.0" } });

    // An empty key loads and stores the default preset.
    f.harness.setParameter ("Drive", 9.0f);
    parts (e).presets.loadPreset ("");
    EXPECT_EQ (f.activeKey(), "Factory/Default");
    EXPECT_EQ (comparison.getSlotPresetPath (0), "Factory/Default");
    EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 0.0f);

    // Slot B active: only B changes.
    f.harness.setParameter ("Drive", 2.0f);
    parts (e).ab.switchToSlot (1);
    f.tick();
    const auto baselineA = comparison.getSlotBaselineSnapshot (0);
    const auto keyA = comparison.getSlotPresetPath (0);
    const auto dirtyA = comparison.getSlotDirtyMask (0);
    f.harness.setParameter ("Input", 3.0f);

    parts (e).presets.loadPreset ("User/A");
    EXPECT_EQ (presetState (e).slotPresetKeys[1], "User/A");
    EXPECT_EQ (comparison.getSlotPresetPath (1), "User/A");
    EXPECT_FALSE (comparison.isSlotDirty (1));
    EXPECT_FLOAT_EQ (comparison.getSlotBaselineValues (1)[(size_t) comparison.findTrackedParameterIndex ("Drive")],
                     f.harness->valueTreeState.getParameter ("Drive")->getValue());
    EXPECT_EQ (comparison.getSlotPresetPath (0), keyA);
    EXPECT_EQ (comparison.getSlotBaselineSnapshot (0), baselineA);
    EXPECT_EQ (comparison.getSlotDirtyMask (0), dirtyA);

    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " A ");
}

// Broken presets: a cut file, a number past any double's exponent, and files made of character
// references, which are refused at once.
TEST (PresetLoading, ABrokenPresetChangesNothing)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("Good", { { "Drive", "5.0" } });
    parts (e).presets.loadPreset ("User/Good");
    f.poll();
    f.harness.setParameter ("Input", 2.0f);
    f.poll();

    std::vector<std::pair<std::string, std::string>> broken {
        { "cut", "<TROVANELLOParams><PARAM id=\"Drive\" value=" },
        { "Drive 1e3888888888", trovanello::test::defaultPresetTextWith ({ { "Drive", "1e3888888888" } }).toStdString() },
    };
    for (const auto& value : trovanello::test::referenceHeavyPresetValues())
        broken.push_back ({ value.name, trovanello::test::presetWithRootAttribute (value.text) });

    for (const auto& [name, text] : broken)
    {
        ASSERT_TRUE (f.userFile ("Broken").replaceWithData (text.data(), text.size()));

        const auto live = trovanello::test::liveTreeText (*f.harness);
        const auto baseline = f.harness->comparison().getSlotBaselineSnapshot (0);
        const auto display = widgets (e).topBar.presetDisplayButton.getButtonText();
        {
            const trovanello::test::HangWatchdog watchdog ("the window loading a broken preset: " + name, std::chrono::seconds (60));
            parts (e).presets.loadPreset ("User/Broken");
        }
        f.poll();

        EXPECT_EQ (trovanello::test::liveTreeText (*f.harness), live) << name;
        EXPECT_EQ (f.activeKey(), "User/Good") << name;
        EXPECT_EQ (f.harness->comparison().getSlotBaselineSnapshot (0), baseline) << name;
        EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), display) << name;
        EXPECT_EQ (display, " Good * ") << name;
        ASSERT_TRUE (topDialog (e).has_value()) << name;
        EXPECT_EQ (topDialog (e)->title, "Preset not loaded") << name;
        EXPECT_FALSE (presetState (e).presetLoadInProgress.load()) << name;
        dismissAllDialogs (e);
    }
}

// A broken file in the list does not stop "<" and ">": each failed step still says so, and the
// next press in either direction passes over the entries that failed.
TEST (PresetLoading, StepsMoveOnPastBrokenPresets)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("A", { { "Drive", "1.0" } });
    f.writeUserPreset ("D", { { "Drive", "4.0" } });
    for (const auto* name : { "B", "C" })
        presetfiles::writeText (f.userFile (name), "<TROVANELLOParams><PARAM id=\"Drive\" value=");
    parts (e).presets.refreshPresetList();
    parts (e).presets.loadPreset ("User/A");
    ASSERT_FALSE (topDialog (e).has_value());

    struct Press { int direction; const char* activeAfter; bool failureShown; };
    const Press presses[] {
        { +1, "User/A", true },    // B
        { +1, "User/A", true },    // C
        { +1, "User/D", false },
        { -1, "User/D", true },    // C
        { -1, "User/D", true },    // B
        { -1, "User/A", false },
    };

    int pressNumber = 0;
    for (const auto& press : presses)
    {
        SCOPED_TRACE ("press " + juce::String (++pressNumber));
        parts (e).presets.stepPreset (press.direction);
        EXPECT_EQ (f.activeKey(), juce::String (press.activeAfter));
        const auto shown = topDialog (e);
        EXPECT_EQ (shown.has_value(), press.failureShown);
        EXPECT_EQ (shown.has_value() ? shown->title : juce::String(), juce::String (press.failureShown ? "Preset not loaded" : ""));
        dismissAllDialogs (e);
    }
}

// Every automated edit can flip the modified mark, and with thousands of presets a listing
// stalls the window: a flip reads the folder again only when the folder changed. Opening the
// menu looks too.
TEST (PresetLoading, AModifiedMarkFlipListsTheFolderOnlyWhenItChanged)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("A");
    const auto root = f.presets().getPresetsRoot();
    const auto aged = presetfiles::ageFolders (root);
    parts (e).presets.refreshPresetList();
    parts (e).presets.loadPreset ("User/A");
    f.tick();
    f.poll();

    // A file slipped in without the folder's time moving: only a new listing would show it.
    f.writeUserPreset ("Slipped");
    presetfiles::ageFolders (root, aged);

    for (const auto drive : { 3.0f, 0.0f, 7.0f })
    {
        f.harness.setParameter ("Drive", drive);
        f.tick();
        f.poll();
        EXPECT_FALSE (listedKeys (e).contains ("User/Slipped")) << drive;
    }
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " A * ");

    // A change of the folder is seen on the next flip, as before.
    f.writeUserPreset ("Added");
    f.harness.setParameter ("Drive", 0.0f);
    f.tick();
    EXPECT_TRUE (listedKeys (e).contains ("User/Added"));
    EXPECT_TRUE (listedKeys (e).contains ("User/Slipped"));

    // And on opening the menu.
    presetfiles::ageFolders (root);
    parts (e).presets.refreshPresetList();
    f.writeUserPreset ("Later");
    parts (e).presets.showPresetMenu();
    EXPECT_TRUE (listedKeys (e).contains ("User/Later"));
}

// The host hears of a load once, with latency, parameter information and program; of the
// window's own refresh flags only the oversampling one rises (everything else is refreshed by
// the load itself).
TEST (PresetLoading, TheHostIsToldOnceAndOnlyOversamplingIsFlagged)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("Busy", { { "Oversampling", "2.0" }, { "SafeLimiterMode", "2.0" }, { "MSPostClip", "1.0" },
                                 { "DualMono", "1.0" }, { "Drive", "8.0" } });
    f.poll();
    auto& r = refreshState (e);

    HostNotifications host;
    f.harness->addListener (&host);
    parts (e).presets.loadPreset ("User/Busy");
    f.harness->removeListener (&host);

    ASSERT_EQ (host.details.size(), 1u);
    EXPECT_TRUE (host.details[0].latencyChanged);
    EXPECT_TRUE (host.details[0].parameterInfoChanged);
    EXPECT_TRUE (host.details[0].programChanged);
    EXPECT_FALSE (host.details[0].nonParameterStateChanged);

    EXPECT_TRUE (r.oversamplingChanged.load());
    for (auto* flag : { &r.bypassChanged, &r.safeModeChanged, &r.dualMonoChanged, &r.midSideChanged, &r.stateModified })
        EXPECT_FALSE (flag->load());

    // The load shows the modes itself.
    EXPECT_EQ (widgets (e).advanced.safeModeButton.getButtonText(), "AGGRO");
    EXPECT_EQ ((int) widgets (e).advanced.safeModeButton.getProperties()["modeIndex"], 2);
    EXPECT_EQ (widgets (e).advanced.midSideButton.getButtonText(), "M/S: POST");
    EXPECT_TRUE (widgets (e).topBar.loadFlashOverlay.isVisible());
    EXPECT_EQ (widgets (e).topBar.loadFlashOverlay.getBounds(), widgets (e).topBar.presetDisplayButton.getBounds());
    EXPECT_EQ (f.harness->getProgramName (f.harness->getCurrentProgram()), "Default");
}

// The display follows what it did not change itself: automation of "Bypass" from another thread
// and a host restore.
TEST (PresetLoading, TheDisplayFollowsAutomationAndHostRestores)
{
    PresetEditorFixture f;
    auto& e = f.open();
    f.writeUserPreset ("A");
    f.writeUserPreset ("Other", { { "Drive", "3.0" } });
    const auto display = [&] { f.tick(); f.poll(); return widgets (e).topBar.presetDisplayButton.getButtonText(); };

    // A session with "Other" modified, to be restored behind the window later.
    parts (e).presets.loadPreset ("User/Other");
    f.harness.setParameter ("Drive", 4.0f);
    const auto session = trovanello::test::saveState (*f.harness);

    parts (e).presets.loadPreset ("User/A");
    EXPECT_EQ (display(), " A ");

    f.setFromThread ("Bypass", 1.0f);
    EXPECT_EQ (display(), " A * ");
    f.setFromThread ("Bypass", 0.0f);
    EXPECT_EQ (display(), " A ");

    trovanello::test::restoreState (*f.harness, session);
    EXPECT_EQ (display(), " Other * ");
    EXPECT_EQ (f.activeKey(), "User/Other");

    // A slot whose preset file went away shows "Default" and forgets the key.
    f.userFile ("Other").deleteFile();
    parts (e).refresh.markPresetDisplayDirty();
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Default * ");
    EXPECT_EQ (f.harness->comparison().getSlotPresetPath (0), "");
}

// "Bypass" is global: no preset or slot operation of the window moves it, not even for a moment,
// so neither the host nor the audio side hears of it, whether it is on or off and whatever the
// preset files say.
TEST (PresetLoading, NoPresetOrSlotOperationMovesTheGlobalBypass)
{
    PresetEditorFixture f;
    const ClipboardRestorer clipboard;
    auto& e = f.open();
    f.writeUserPreset ("Off", { { "Drive", "6.0" } });
    f.writeUserPreset ("On", { { "Bypass", "1.0" }, { "Drive", "3.0" } });
    parts (e).presets.refreshPresetList();
    auto& presets = parts (e).presets;
    auto& ab = parts (e).ab;

    struct Operation { const char* name; std::function<void()> run; };
    const Operation operations[] {
        { "load", [&] { presets.loadPreset ("User/Off"); } },
        { "step >", [&] { presets.stepPreset (+1); } },
        { "step <", [&] { presets.stepPreset (-1); } },
        { "reset A, active", [&] { ab.resetSlotToDefault (0); } },
        { "reset B, inactive", [&] { ab.resetSlotToDefault (1); } },
        { "load again", [&] { presets.loadPreset ("User/On"); } },
        { "switch to B", [&] { ab.switchToSlot (1); } },
        { "copy B to A", [&] { ab.copyActiveSlotToOther(); } },
        { "reset B, active", [&] { ab.resetSlotToDefault (1); } },
        { "reset A, inactive", [&] { ab.resetSlotToDefault (0); } },
        { "paste A into B", [&] { ab.copySlotToClipboard (0); ab.pasteSlotFromClipboard (1); } },
        { "switch to A", [&] { ab.switchToSlot (0); } },
    };

    const auto bypassIndex = f.harness->valueTreeState.getParameter ("Bypass")->getParameterIndex();

    for (const bool bypassOn : { true, false })
    {
        f.harness.setParameter ("Bypass", bypassOn ? 1.0f : 0.0f);

        for (const auto& operation : operations)
        {
            const auto what = juce::String (operation.name) + (bypassOn ? ", bypassed" : ", not bypassed");
            HostNotifications host;
            BypassListener audioSide (f.harness->valueTreeState);
            f.harness->addListener (&host);
            operation.run();
            f.harness->removeListener (&host);
            f.poll();

            EXPECT_FALSE (topDialog (e).has_value()) << what;
            EXPECT_EQ (host.parameterChanges[bypassIndex], 0) << what;
            EXPECT_EQ (audioSide.changes.load(), 0) << what;
            EXPECT_EQ (f.harness.plainValue ("Bypass"), bypassOn ? 1.0f : 0.0f) << what;
        }
    }
}
