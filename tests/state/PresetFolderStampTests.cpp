#include <gtest/gtest.h>

#include "state/PresetFolderStamp.h"
#include "support/TestFiles.h"
#include "tests/state/PresetFolderFiles.h"

#include <functional>

namespace
{
// A presets root with a preset in each kind of place a change can happen: a folder, an empty
// nested folder, a deep folder, and a folder reached through a link from outside the root.
struct StampedFolders
{
    StampedFolders()
    {
        for (const auto* path : { "Factory/F.kov", "User/A.kov", "Other/Deep/X.kov" })
            presetfiles::writeText (root.getChildFile (path), "x");
        root.getChildFile ("User/Empty").createDirectory();
        presetfiles::writeText (elsewhere.getChildFile ("L.kov"), "x");
        EXPECT_TRUE (elsewhere.createSymbolicLink (root.getChildFile ("User/Linked"), true));
        changedAt = presetfiles::ageFolders (scratch.get());
    }

    trovanello::test::TemporaryFolder scratch;
    PresetFolderStamp::Time changedAt;   // every folder's time
    juce::File root = scratch / "Presets";
    juce::File elsewhere = scratch / "Elsewhere";
};
} // namespace

// Every change of which presets exist, anywhere the listing looks, makes the stamp stale; time
// alone does not.
TEST (PresetFolderStamp, EveryChangeOfNamesBelowTheRootIsSeen)
{
    struct Case { const char* change; std::function<void (StampedFolders&)> make; bool stillCurrent; };
    const Case cases[] {
        { "nothing",                        [] (StampedFolders&) {}, true },
        { "a preset added",                 [] (StampedFolders& s) { presetfiles::writeText (s.root.getChildFile ("User/B.kov"), "x"); }, false },
        { "a preset removed",               [] (StampedFolders& s) { s.root.getChildFile ("User/A.kov").deleteFile(); }, false },
        { "a preset renamed",               [] (StampedFolders& s) { s.root.getChildFile ("User/A.kov").moveFileTo (s.root.getChildFile ("User/Z.kov")); }, false },
        { "a folder added",                 [] (StampedFolders& s) { s.root.getChildFile ("New").createDirectory(); }, false },
        { "a folder removed",               [] (StampedFolders& s) { s.root.getChildFile ("Other/Deep").deleteRecursively(); }, false },
        { "a preset in an empty folder",    [] (StampedFolders& s) { presetfiles::writeText (s.root.getChildFile ("User/Empty/N.kov"), "x"); }, false },
        { "a preset deep down",             [] (StampedFolders& s) { presetfiles::writeText (s.root.getChildFile ("Other/Deep/Y.kov"), "x"); }, false },
        { "a preset behind a link",         [] (StampedFolders& s) { presetfiles::writeText (s.elsewhere.getChildFile ("M.kov"), "x"); }, false },
        { "the root removed",               [] (StampedFolders& s) { s.root.deleteRecursively(); }, false },
    };

    for (const auto& c : cases)
    {
        StampedFolders folders;
        const auto stamp = PresetFolderStamp::read (folders.root);
        ASSERT_TRUE (stamp.isCurrent()) << c.change;

        c.make (folders);
        EXPECT_EQ (stamp.isCurrent(), c.stillCurrent) << c.change;
    }

    EXPECT_FALSE (PresetFolderStamp().isCurrent()) << "an empty stamp";
}

// A folder changed just before the reading may change again within the same step of its clock
// without its time moving: the stamp holds only until that step is surely over, then asks once
// for a new listing. A stamp read after the step holds.
TEST (PresetFolderStamp, AFolderFreshAtTheReadingIsListedAgainOnceItsClockStepIsOver)
{
    using namespace std::chrono_literals;
    StampedFolders folders;
    const auto t = folders.changedAt;

    struct Case { const char* reading; PresetFolderStamp::Time readAt, checkedAt; bool current; };
    const Case cases[] {
        { "fresh, within the step",     t + 1s,   t + 2s,   true },
        { "fresh, after the step",      t + 1s,   t + 10s,  false },
        { "settled",                    t + 10s,  t + 1h,   true },
        { "clock behind the folder",    t - 10s,  t - 5s,   true },
        { "clock behind, caught up",    t - 10s,  t + 10s,  false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFolderStamp::read (folders.root, c.readAt).isCurrent (c.checkedAt), c.current) << c.reading;
}

// A root that did not exist is watched for appearing.
TEST (PresetFolderStamp, AMissingRootIsWatchedForAppearing)
{
    trovanello::test::TemporaryFolder scratch;
    const auto missing = scratch / "NotYet";
    const auto stamp = PresetFolderStamp::read (missing);
    EXPECT_TRUE (stamp.isCurrent());
    missing.createDirectory();
    EXPECT_FALSE (stamp.isCurrent());
}
