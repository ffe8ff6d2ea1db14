/*
 * Exercises the installer that copies presets embedded in the binary into a Factory folder under a
 * presets root and records what it shipped in a manifest beside it. The name helpers are checked
 * first, then the two file primitives (byte comparison and writing through a temporary), then
 * writing one embedded preset, and last whole installs through the InstalledPresetFolder fixture
 * over a scratch folder. The install cases seed files and manifests by hand and run
 * installShippedPresets. They then read its report, the shared presetInstallHadProblems flag and
 * what is left on disk, including that no temporary files remain.
 */
#include "state/EmbeddedResources.h"
#include "state/FactoryPresets.h"
#include "support/TestFiles.h"
#include "PresetFolderFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace presetfiles;
using trovanello::test::TemporaryFolder;

namespace
{
    // Looks the identifier up in the embedded resource table; an unknown identifier gives an empty
    // block, so any comparison against it fails instead of reading through a null pointer.
    juce::MemoryBlock embeddedPreset (const juce::String& identifier)
    {
        int size = 0;
        const auto* data = findEmbeddedResource (identifier.toRawUTF8(), size);
        return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
    }

    // The embedded block made from a source file, found through the resource table.
    juce::MemoryBlock embeddedPresetFromFile (const juce::String& sourceFileName)
    {
        // Walks the parallel source-name and identifier tables; a file name with no entry gives an
        // empty block.
        for (int i = 0; i < kNumEmbeddedResources; ++i)
            if (sourceFileName == kEmbeddedResourceSourceFileNames[i])
                return embeddedPreset (kEmbeddedResourceIdentifiers[i]);

        return {};
    }

    // Builds the manifest a successful install should leave: one LF-terminated
    // "Factory/<name>.kov" line per shipped preset, in the order of the shipped list.
    juce::String expectedManifestText()
    {
        juce::String text;

        for (auto* name : { "808 & Bass Smasher", "808 Juice", "A Taste Of Diode", "A Taste Of Tube",
                            "Default", "Dirty Sides", "Get That Loop Singing", "Kick Clip",
                            "Master Push", "Mix Bus Centre Focus", "Sample Revitalised",
                            "Smashed Rooms", "Snare Crack", "Subtle Tube Colour", "Tracking Drums",
                            "Very Excited Bass" })
            text << "Factory/" << name << ".kov\n";

        return text;
    }

    // Every path hangs off a fresh scratch folder, so each test starts with no presets root at
    // all.
    struct InstalledPresetFolder : public ::testing::Test
    {
        TemporaryFolder scratch;
        juce::File root = scratch / "Presets";
        juce::File factory = root.getChildFile ("Factory");
        juce::File user = root.getChildFile ("User");
        // The manifest lives in the root, beside Factory and User rather than inside either.
        juce::File manifest = root.getChildFile (kShippedPresetManifestName);

        // Compares each shipped preset on disk with its embedded bytes, looked up by source file
        // name; a missing file reads as empty and fails.
        void expectEveryShippedPresetCurrent() const
        {
            for (const auto& preset : makeShippedPresetList())
                EXPECT_EQ (bytesOf (root.getChildFile (preset.relativePath)),
                           embeddedPresetFromFile (preset.fileName))
                    << preset.relativePath;
        }
    };
}

TEST (FactoryPresetNames, ResourceNamesFollowTheFileNames)
{
    // Every character other than a letter, digit or underscore becomes an underscore, and a
    // leading digit gets an extra underscore in front. For example, "808 & Bass Smasher.kov" turns
    // its space, ampersand, space and dot into underscores and becomes "_808___Bass_Smasher_kov".
    // Empty input stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "Default.kov", "Default_kov" },
        { "808 Juice.kov", "_808_Juice_kov" },
        { "808 & Bass Smasher.kov", "_808___Bass_Smasher_kov" },   // not an embedded identifier
        { "Mix Bus Centre Focus.kov", "Mix_Bus_Centre_Focus_kov" },
        { "", "" },
    };

    for (const auto& [fileName, expected] : cases)
        EXPECT_EQ (makeResourceName (fileName), juce::String (expected)) << fileName;
}

TEST (FactoryPresetNames, RelativePathsAreNormalised)
{
    // Surrounding spaces are trimmed, backslashes become slashes, runs of slashes collapse and a
    // leading slash is dropped; letter case and a leading "./" are kept as they are.
    const std::pair<const char*, const char*> cases[] = {
        { "  Factory/Default.kov  ", "Factory/Default.kov" },
        { "\\Factory\\Default.kov", "Factory/Default.kov" },
        { "//Factory///Sub//x.kov", "Factory/Sub/x.kov" },
        { "Factory/Default.KOV", "Factory/Default.KOV" },   // no extension handling
        { "./User/x.kov", "./User/x.kov" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (normaliseRelativePath (path), juce::String (expected)) << path;
}

TEST (FactoryPresetNames, ShippedListHoldsSixteenFactoryPresetsWithData)
{
    const auto presets = makeShippedPresetList();
    ASSERT_EQ (presets.size(), 16u);

    for (const auto& preset : presets)
    {
        EXPECT_EQ (preset.relativePath, "Factory/" + preset.fileName);
        EXPECT_TRUE (preset.fileName.endsWith (".kov"));
    }

    EXPECT_EQ (presets.front().fileName, "808 & Bass Smasher.kov");
    EXPECT_EQ (presets.back().fileName, "Very Excited Bass.kov");
    // The legacy list holds 17 names, one more than the 16 shipped presets.
    EXPECT_EQ (makeLegacyPresetFileNames().size(), 17);
}

TEST (FactoryPresetFiles, SameBytesNeedsAnEqualFileOfTheSameLength)
{
    const TemporaryFolder scratch;
    const auto folder = scratch.get();
    const auto file = folder.getChildFile ("a.kov");
    writeText (file, "abcdef");
    folder.getChildFile ("dir").createDirectory();

    // Only an existing regular file whose whole content equals exactly length bytes of the data
    // counts as the same; null data or a zero length never match.
    struct Case { const char* what; juce::File file; const char* bytes; size_t length; bool same; };
    const Case cases[] = {
        { "equal", file, "abcdef", 6, true },
        { "same length, other bytes", file, "abcdeX", 6, false },
        { "shorter data", file, "abcde", 5, false },
        { "longer data", file, "abcdefg", 7, false },
        { "no bytes", file, nullptr, 6, false },
        { "zero length", file, "", 0, false },
        { "missing file", folder.getChildFile ("none.kov"), "abcdef", 6, false },
        { "a folder", folder.getChildFile ("dir"), "abcdef", 6, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fileHasSameBytes (c.file, c.bytes, c.length), c.same) << c.what;
}

TEST (FactoryPresetFiles, WriteViaTemporaryCreatesReplacesAndLeavesNoTemporaryFile)
{
    const TemporaryFolder scratch;
    const auto folder = scratch.get();
    const auto target = folder.getChildFile ("deep/er/file.txt");

    // The missing parent folders "deep/er" are created on the way.
    ASSERT_TRUE (writeFileViaTemporary (target, "first", 5));
    EXPECT_EQ (target.loadFileAsString(), "first");

    ASSERT_TRUE (writeFileViaTemporary (target, "second!", 7));
    EXPECT_EQ (target.loadFileAsString(), "second!");

    // A zero length or null data is refused, and the earlier content stays.
    EXPECT_FALSE (writeFileViaTemporary (target, "x", 0));
    EXPECT_FALSE (writeFileViaTemporary (target, nullptr, 3));
    EXPECT_EQ (target.loadFileAsString(), "second!");
    // Both the successful and the refused writes must leave no temporary file behind.
    EXPECT_TRUE (temporaryFilesBelow (folder).isEmpty());
}

TEST (FactoryPresetFiles, WriteViaTemporaryFailsSafelyOnStructuralObstacles)
{
    const TemporaryFolder scratch;
    const auto folder = scratch.get();

    // A regular file where the parent folder must be.
    writeText (folder.getChildFile ("blocker"), "not a folder");
    // The parent path is a regular file, so no folder can be made beneath it and the write fails.
    EXPECT_FALSE (writeFileViaTemporary (folder.getChildFile ("blocker/file.txt"), "abc", 3));

    // A non-empty folder where the file must be: the replace fails and the folder survives.
    const auto occupied = folder.getChildFile ("occupied.txt");
    // writeText creates occupied.txt as a folder holding inner.txt, so the target name is taken by
    // a non-empty folder.
    writeText (occupied.getChildFile ("inner.txt"), "keep");
    EXPECT_FALSE (writeFileViaTemporary (occupied, "abc", 3));
    EXPECT_EQ (occupied.getChildFile ("inner.txt").loadFileAsString(), "keep");

    EXPECT_TRUE (temporaryFilesBelow (folder).isEmpty());
    // Only "blocker" and "occupied.txt" may remain, so the failed writes left no visible entries.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    // Dot-named files are searched for separately, since the count above ignores hidden files.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
}

TEST (FactoryPresetFiles, EmbeddedPresetIsWrittenOnlyWhenAskedOrMissing)
{
    const TemporaryFolder scratch;
    const auto factory = scratch / "Factory";
    const auto target = factory.getChildFile ("Default.kov");
    const auto defaultBytes = embeddedPreset ("Default_kov");
    // Checks that the Default resource was found, with its known size, before any content is
    // compared against it.
    ASSERT_EQ (defaultBytes.getSize(), 608u);

    // With overwrite false and no file present, the preset is written and Factory is created
    // first.
    ASSERT_TRUE (writeEmbeddedPreset (target, "Default.kov", false));   // creates the folder
    EXPECT_EQ (bytesOf (target), defaultBytes);

    writeText (target, "edited by hand");
    // An existing file with overwrite false counts as success and is left untouched.
    EXPECT_TRUE (writeEmbeddedPreset (target, "Default.kov", false));
    EXPECT_EQ (target.loadFileAsString(), "edited by hand");

    EXPECT_TRUE (writeEmbeddedPreset (target, "Default.kov", true));
    EXPECT_EQ (bytesOf (target), defaultBytes);

    // No embedded data under these names: nothing is written.
    for (auto* name : { "808 & Bass Smasher.kov", "A Taste Of Hard Clipping.kov", "A Taste Of Soft Clipping.kov" })
    {
        // A name with no embedded data returns false even when overwriting is asked for, and no
        // empty placeholder file appears.
        EXPECT_FALSE (writeEmbeddedPreset (factory.getChildFile (name), name, true)) << name;
        EXPECT_FALSE (factory.getChildFile (name).exists()) << name;
    }

    EXPECT_TRUE (temporaryFilesBelow (factory).isEmpty());
}

TEST_F (InstalledPresetFolder, CleanInstallWritesEveryPresetAndTheManifest)
{
    // The flag is set beforehand, so the test proves that a clean install clears it, not merely
    // that it was never set.
    presetInstallHadProblems = true;

    const auto report = installShippedPresets (root, makeShippedPresetList());

    EXPECT_EQ (report.resourcesMissing, 0);
    EXPECT_EQ (report.writeFailures, 0);
    EXPECT_EQ (report.deleteFailures, 0);
    EXPECT_TRUE (report.manifestWritten);
    EXPECT_FALSE (presetInstallHadProblems.load());

    expectEveryShippedPresetCurrent();
    // Only the 16 shipped files appear; names without data add nothing.
    EXPECT_EQ (factory.getNumberOfChildFiles (juce::File::findFiles, "*"), 16);

    // 436 bytes: each of the 16 lines has 13 bytes for "Factory/" and ".kov\n", 208 in all, and
    // the preset names add 228.
    EXPECT_EQ (manifest.getSize(), 436);
    EXPECT_EQ (manifest.loadFileAsString(), expectedManifestText());
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}

TEST_F (InstalledPresetFolder, UpdateRepairsRemovesWithdrawnAndKeepsEverythingElse)
{
    installShippedPresets (root, makeShippedPresetList());

    const auto unchanged = factory.getChildFile ("Kick Clip.kov");
    const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
    // An old timestamp on a file that already matches shows whether the install rewrites files
    // whose bytes are current.
    ASSERT_TRUE (unchanged.setLastModificationTime (longAgo));

    const auto edited = factory.getChildFile ("Master Push.kov");
    // Master Push is damaged, so the install has to restore it.
    writeText (edited, "<TROVANELLOParams/>");

    // This file is listed in the old manifest below, so the install treats it as withdrawn and
    // deletes it.
    const auto withdrawn = factory.getChildFile ("Old Favourite.kov");
    writeText (withdrawn, "shipped once");
    // This file was never listed, so the install has no claim on it.
    const auto neverListed = factory.getChildFile ("My Own In Factory.kov");
    writeText (neverListed, "put here by the user");
    // This file is listed but lacks the .kov ending, so it must survive.
    const auto listedNotAPreset = factory.getChildFile ("notes.txt");
    writeText (listedNotAPreset, "listed but not a preset");

    writeText (user.getChildFile ("x.kov"), "user preset");
    writeText (user.getChildFile ("Sub/y.kov"), "another user preset");
    const auto userBefore = snapshotTree (user);

    // The old manifest mixes CRLF and CR endings, a case variant, "./" and ".." paths that lead
    // into User, a non-preset file, and a shipped preset spelled with "./". Of these lines, only
    // the withdrawn Factory preset may be deleted.
    writeText (manifest, expectedManifestText()
                              + "Factory/Old Favourite.kov\r\n"
                                "User/x.kov\n"
                                "user/x.kov\r"
                                "./User/x.kov\n"
                                "Factory/../User/x.kov\n"
                                "Factory/./../User/Sub/y.kov\n"
                                "/../User/x.kov\n"
                                "Factory/notes.txt\n"
                                "Factory/./Default.kov\n");

    const auto report = installShippedPresets (root, makeShippedPresetList());

    EXPECT_EQ (report.writeFailures, 0);
    EXPECT_EQ (report.deleteFailures, 0);
    EXPECT_TRUE (report.manifestWritten);
    EXPECT_FALSE (presetInstallHadProblems.load());

    // The timestamp is unchanged, so a file matching its embedded bytes is not rewritten.
    EXPECT_EQ (unchanged.getLastModificationTime(), longAgo);
    expectEveryShippedPresetCurrent();
    EXPECT_FALSE (withdrawn.exists());
    EXPECT_EQ (neverListed.loadFileAsString(), "put here by the user");
    EXPECT_EQ (listedNotAPreset.loadFileAsString(), "listed but not a preset");
    // The User tree must be exactly as before, despite the manifest lines that point into it.
    EXPECT_EQ (snapshotTree (user), userBefore);
    // The rewritten manifest drops every line beyond the shipped list.
    EXPECT_EQ (manifest.loadFileAsString(), expectedManifestText());
}

// The framework reads C0 AF as "/": a manifest line "Factory<C0 AF>Stray.kov" looked like a file
// in the Factory folder to the checks, while the deletion named a file of that raw name in the root.
TEST_F (InstalledPresetFolder, AManifestThatIsNotShortestFormUtf8IsIgnored)
{
    installShippedPresets (root, makeShippedPresetList());

    const std::string strayName ("Factory\xC0\xAFStray.kov");
    // The stray file is made with std::filesystem under its raw byte name, outside juce::File path
    // handling.
    const std::filesystem::path stray = std::filesystem::path (root.getFullPathName().toStdString()) / strayName;
    std::ofstream (stray) << "a file in the presets root";
    ASSERT_TRUE (std::filesystem::exists (stray));

    const auto withdrawn = factory.getChildFile ("Old Favourite.kov");
    writeText (withdrawn, "shipped once");

    // The manifest is written raw, so the overlong sequence reaches the disk unchanged.
    const auto lines = expectedManifestText().toStdString() + strayName + "\nFactory/Old Favourite.kov\n";
    ASSERT_TRUE (manifest.replaceWithData (lines.data(), lines.size()));

    const auto report = installShippedPresets (root, makeShippedPresetList());

    EXPECT_EQ (report.deleteFailures, 0);
    EXPECT_TRUE (report.manifestWritten);
    EXPECT_FALSE (presetInstallHadProblems.load());

    // Refused as a whole: nothing it lists is deleted, and a clean manifest replaces it.
    EXPECT_TRUE (std::filesystem::exists (stray));
    // The valid line after the bad one is refused too, so the withdrawn preset stays.
    EXPECT_EQ (withdrawn.loadFileAsString(), "shipped once");
    EXPECT_EQ (manifest.loadFileAsString(), expectedManifestText());
}

TEST_F (InstalledPresetFolder, AFactoryFileThatCannotBeReplacedKeepsTheOldManifest)
{
    installShippedPresets (root, makeShippedPresetList());

    const auto withdrawn = factory.getChildFile ("Old Favourite.kov");
    writeText (withdrawn, "shipped once");
    const auto oldManifest = expectedManifestText() + "Factory/Old Favourite.kov\n";
    writeText (manifest, oldManifest);

    const auto blocked = factory.getChildFile ("Snare Crack.kov");
    // The preset file is replaced by a non-empty folder, so its rewrite must fail.
    blocked.deleteFile();
    writeText (blocked.getChildFile ("inside.txt"), "a folder in the way");

    const auto report = installShippedPresets (root, makeShippedPresetList());

    EXPECT_EQ (report.resourcesMissing, 0);
    // Only the blocked preset fails; the other fifteen are written.
    EXPECT_EQ (report.writeFailures, 1);
    EXPECT_EQ (report.deleteFailures, 0);
    // After a failed write the old manifest is kept, along with its withdrawn entry, so deleting
    // that entry waits for a run that succeeds.
    EXPECT_FALSE (report.manifestWritten);
    EXPECT_TRUE (presetInstallHadProblems.load());

    EXPECT_EQ (withdrawn.loadFileAsString(), "shipped once");
    EXPECT_EQ (manifest.loadFileAsString(), oldManifest);
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());

    // Once the obstacle is gone the next instance completes the job.
    blocked.deleteRecursively();
    // The retry reads the old manifest that was kept, so it still knows to delete the withdrawn
    // preset.
    const auto retry = installShippedPresets (root, makeShippedPresetList());
    EXPECT_EQ (retry.writeFailures, 0);
    EXPECT_FALSE (presetInstallHadProblems.load());
    EXPECT_FALSE (withdrawn.exists());
    expectEveryShippedPresetCurrent();
}

TEST_F (InstalledPresetFolder, UnusableRootOrEntriesAreCountedNotFollowed)
{
    // A regular file where the presets root must be.
    root.getParentDirectory().createDirectory();
    // The root path is a regular file, so no preset can be written beneath it.
    writeText (root, "in the way");
    const auto blockedRoot = installShippedPresets (root, makeShippedPresetList());
    EXPECT_EQ (blockedRoot.resourcesMissing, 0);
    // The blocked root counts as a single write failure, not one per preset.
    EXPECT_EQ (blockedRoot.writeFailures, 1);
    EXPECT_EQ (blockedRoot.deleteFailures, 0);
    EXPECT_FALSE (blockedRoot.manifestWritten);
    EXPECT_TRUE (presetInstallHadProblems.load());
    root.deleteFile();

    // Unsafe relative paths never reach the disk; an unknown preset counts as missing.
    const std::vector<ShippedPreset> entries = {
        { "Default.kov", "User/Default.kov" },
        { "Default.kov", "Factory/../../Default.kov" },
        { "Default.kov", "C:/Default.kov" },
        { "Default.kov", "Default.kov" },
        { "Default.kov", "Factory/" },
        { "Nothing Like It.kov", "Factory/Nothing Like It.kov" },
        { "default.KOV", "Factory/Default.kov" },   // found through the source file names
    };

    // The flag is reset because the blocked-root run above left it set.
    presetInstallHadProblems = false;
    const auto report = installShippedPresets (root, entries);

    // Five entries fail: a path into User, one climbing out through "..", a drive path, one with
    // no folder and one with no file name. "Nothing Like It.kov" has no data and counts as
    // missing.
    EXPECT_EQ (report.writeFailures, 5);
    EXPECT_EQ (report.resourcesMissing, 1);
    EXPECT_FALSE (report.manifestWritten);
    EXPECT_TRUE (presetInstallHadProblems.load());
    EXPECT_FALSE (user.exists());
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("Default.kov").exists());
    // The last entry, despite its different case, resolves to the Default data and lands in
    // Factory.
    EXPECT_EQ (bytesOf (factory.getChildFile ("Default.kov")), embeddedPreset ("Default_kov"));
    // Any failure keeps the manifest from being written.
    EXPECT_FALSE (manifest.exists());
}

TEST_F (InstalledPresetFolder, InstancesInstallingAtTheSameTimeAllSucceed)
{
    constexpr int numInstallers = 4;
    std::array<ShippedPresetInstallReport, numInstallers> reports;
    std::vector<std::thread> installers;
    std::atomic<int> ready { 0 };

    for (int i = 0; i < numInstallers; ++i)
        installers.emplace_back ([&, i]
        {
            // Each thread spins until all four have started, so the installs overlap as much as
            // possible.
            ++ready;
            while (ready.load() < numInstallers) {}
            reports[(size_t) i] = installShippedPresets (root, makeShippedPresetList());
        });

    for (auto& installer : installers)
        installer.join();

    for (const auto& report : reports)
    {
        // Every run must report a full success, whatever order the others write in.
        EXPECT_EQ (report.writeFailures, 0);
        EXPECT_EQ (report.deleteFailures, 0);
        EXPECT_TRUE (report.manifestWritten);
    }

    EXPECT_FALSE (presetInstallHadProblems.load());
    expectEveryShippedPresetCurrent();
    EXPECT_EQ (manifest.loadFileAsString(), expectedManifestText());
    // None of the four runs may leave a temporary file.
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}
