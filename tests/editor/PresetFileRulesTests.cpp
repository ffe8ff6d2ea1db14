/*
 * Checks the decisions made about preset files on disk. planPresetDeletion chooses between
 * refusing, finding nothing to delete and removing one file. isWriteProtectedPresetFile reads the
 * mode bits, and isPresetFileGone decides when the display drops a key. DeletionFolders builds a
 * real presets tree in a temporary folder with a PresetManager pointed at it. The tests compare
 * the planner's answers against that tree and check that planning removes nothing.
 */
#include <gtest/gtest.h>

#include "editor/presets/PresetFileRules.h"
#include "state/PresetManager.h"
#include "support/TestFiles.h"
#include "tests/state/ParameterStateHolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A presets root with the structures deletion must cope with. Failures come from structure
    // and mode bits that are read, not enforced, so they hold when the tests run as root.
    struct DeletionFolders
    {
        // Declared first so that root, the holder and the manager are built after it, since
        // members are initialised in declaration order.
        trovanello::test::TemporaryFolder scratch;
        juce::File root = scratch / "Presets";
        ParameterStateHolder holder;
        // Built from holder.state and root, which are declared above it and so already exist.
        PresetManager manager { holder.state, "TROVANELLO", root };

        // Creates any missing parent folder, then writes a minimal parameter document. The file is
        // returned so the caller can change its mode.
        juce::File write (const juce::String& relativePath)
        {
            auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<TROVANELLOParams/>");
            return file;
        }

        // Gives the tree the shapes that deletion must cope with. These are ordinary User presets,
        // a lowercase "user" sibling, a folder named like a preset, a file without write bits, and
        // a link from inside User to a folder outside the root.
        DeletionFolders()
        {
            write ("User/Old Mix.kov");
            write ("User/A.kov");
            write ("User/B.kov");
            write ("User/My.kov");
            // A sibling that differs from User only by case; the cases expect the planner to
            // refuse anything in it.
            write ("user/Lower.kov");
            // A folder with a preset's name, so a key can name something that exists but is not a
            // file.
            root.getChildFile ("User/Folder.kov").createDirectory();
            ::chmod (write ("User/Kept.kov").getFullPathName().toRawUTF8(), 0444);

            // Sits beside the presets root rather than inside it; the User/Link link below leads
            // into it.
            const auto elsewhere = scratch / "Elsewhere";
            elsewhere.createDirectory();
            elsewhere.getChildFile ("Linked.kov").replaceWithText ("<TROVANELLOParams/>");
            EXPECT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                                  root.getChildFile ("User/Link").getFullPathName().toRawUTF8()), 0);
        }
    };

    // Maps each action to the word used in the case table; nothingToDelete reads as "already
    // gone". "?" covers values outside the enum, so the function always returns.
    const char* actionName (PresetDeletionPlan::Action a)
    {
        switch (a)
        {
            case PresetDeletionPlan::Action::refuse:          return "refuse";
            case PresetDeletionPlan::Action::nothingToDelete: return "already gone";
            case PresetDeletionPlan::Action::removeFile:      return "remove";
        }
        return "?";
    }
}

TEST (PresetDeletion, OnlyTheNamedUserPresetIsEverRemoved)
{
    DeletionFolders folders;

    struct Case { const char* named; const char* activeNow; const char* action; const char* file; };
    // named is the key the delete question was asked about, and activeNow is the key active at the
    // answer. The cases expect a refusal whenever they differ or either is empty.
    const Case cases[] {
        { "User/Old Mix",        "User/Old Mix",        "remove",       "User/Old Mix.kov" },
        { "My",                  "My",                  "remove",       "User/My.kov" },      // a bare key is a User file
        { "User/Link/Linked",    "User/Link/Linked",    "remove",       "User/Link/Linked.kov" }, // the user's own link
        { "User/Gone",           "User/Gone",           "already gone", "" },
        { "Gone",                "Gone",                "already gone", "" },
        { "User/Folder",         "User/Folder",         "already gone", "" },   // not a file: nothing to delete
        { "User/A",              "User/B",              "refuse",       "" },   // the key changed behind the dialog
        { "User/A",              "",                    "refuse",       "" },
        { "",                    "",                    "refuse",       "" },
        { "user/Lower",          "user/Lower",          "refuse",       "" },   // outside the User folder
        { "Factory/Default",     "Factory/Default",     "refuse",       "" },
        { "User/../User/A",      "User/../User/A",      "refuse",       "" },   // refused keys never count as deleted
        { "..",                  "..",                  "refuse",       "" },
        { "User/a:b",            "User/a:b",            "refuse",       "" },
        { "C:/x",                "C:/x",                "refuse",       "" },
        { "User/Kept",           "User/Kept",           "refuse",       "" },   // no write permission bit
    };

    for (const auto& c : cases)
    {
        // Only plans; the tree is not changed, as the check after the loop confirms.
        const auto plan = planPresetDeletion (&folders.manager, c.named, c.activeNow);
        EXPECT_STREQ (actionName (plan.action), c.action) << c.named << " / " << c.activeNow;

        // An empty file in the table means no file is expected, compared against a default
        // juce::File.
        const auto expected = juce::String (c.file).isEmpty() ? juce::File() : folders.root.getChildFile (c.file);
        EXPECT_EQ (plan.file, expected) << c.named;
    }

    // Without a preset manager every deletion is refused.
    EXPECT_EQ (planPresetDeletion (nullptr, "User/A", "User/A").action, PresetDeletionPlan::Action::refuse);
    EXPECT_TRUE (folders.root.getChildFile ("User/Old Mix.kov").existsAsFile()) << "planning removes nothing";
}

TEST (PresetDeletion, WriteProtectionIsReadFromTheModeBits)
{
    trovanello::test::TemporaryFolder scratch;
    const auto file = scratch / "p.kov";
    file.replaceWithText ("x");

    // The pairs fit the rule that a file counts as protected only when no write bit is set for
    // owner, group or others. So 0002 counts as writable, while 0400 and 0 count as protected.
    const std::pair<mode_t, bool> cases[] { { 0644, false }, { 0444, true }, { 0400, true }, { 0200, false }, { 0002, false }, { 0, true } };

    for (const auto& [mode, isProtected] : cases)
    {
        // The mode must really change, or the expectation below would test the previous mode.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        EXPECT_EQ (isWriteProtectedPresetFile (file), isProtected) << std::oct << mode;
    }

    // A missing file and a folder are never reported as protected.
    EXPECT_FALSE (isWriteProtectedPresetFile (scratch / "missing.kov"));
    EXPECT_FALSE (isWriteProtectedPresetFile (scratch.get())) << "a folder is not a preset file";
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
}

TEST (PresetFileRules, TheDisplayForgetsAKeyWhoseFileIsGone)
{
    DeletionFolders folders;

    // Existing User keys, bare keys, factory keys and the empty key are kept. Missing files, a
    // folder at the key's path and a key leaving the root count as gone.
    const std::pair<const char*, bool> cases[] {
        { "User/Old Mix", false }, { "My", false }, { "Factory/Default", false }, { "", false },
        { "User/Gone", true }, { "Gone", true }, { "User/Folder", true }, { "../x", true },
    };

    for (const auto& [key, gone] : cases)
        EXPECT_EQ (isPresetFileGone (&folders.manager, key), gone) << key;

    // A null manager judges nothing gone, so the display keeps the key.
    EXPECT_FALSE (isPresetFileGone (nullptr, "User/Gone")) << "without a preset manager nothing is judged";
}
