#include "processor/ParameterLayout.h"
#include "state/PresetManager.h"
#include "state/UntrustedXml.h"
#include "state/UserPresetSave.h"
#include "tests/state/PresetsNearTheSizeCap.h"
#include "support/TestFiles.h"
#include "PresetFolderFiles.h"
#include "ParameterStateHolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace presetfiles;

namespace
{
    // Just the parameters, without the processor's timers: the fork fixture below must not
    // copy a process with running framework threads.
    // A name made of one character repeated, then a tail: for names long in bytes, not in characters.
    juce::String repeated (const char* utf8, int times, const char* tail = "")
    {
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times) + juce::String::fromUTF8 (tail);
    }

    const char* const guitar = "\xf0\x9f\x8e\xb8";   // four bytes in UTF-8
    const char* const han = "\xe6\xbc\xa2";           // three bytes in UTF-8

    // The names of the files created or renamed into one folder while it watches.
    class FilesCreatedIn
    {
    public:
        explicit FilesCreatedIn (const juce::File& folder)
            : watch (inotify_init1 (IN_NONBLOCK))
        {
            inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO);
        }

        ~FilesCreatedIn() { ::close (watch); }

        bool isWatching() const { return watch >= 0; }

        juce::StringArray names()
        {
            alignas (inotify_event) char buffer[16384];
            juce::StringArray found;

            for (ssize_t n; (n = ::read (watch, buffer, sizeof (buffer))) > 0;)
                for (auto* p = buffer; p < buffer + n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (p);
                    if (event->len > 0)
                        found.add (juce::String::fromUTF8 (event->name));
                    p += sizeof (inotify_event) + event->len;
                }

            return found;
        }

    private:
        int watch;
    };

    struct UserPresetSave : public ::testing::Test
    {
        ParameterStateHolder processor;
        trovanello::test::TemporaryFolder scratch;
        juce::File root = scratch / "Presets";
        PresetManager presets { processor.state, "TROVANELLO", root };
        juce::File user = presets.getUserFolder();

        void setPlain (const char* id, float plainValue)
        {
            auto* parameter = processor.state.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        float plain (const char* id) const
        {
            return processor.state.getRawParameterValue (id)->load();
        }

        std::map<juce::String, float> allPlainValues() const
        {
            std::map<juce::String, float> values;

            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    values[withId->paramID] = plain (withId->paramID.toRawUTF8());

            return values;
        }

        PresetSaveResult save (const juce::String& name)
        {
            juce::String key;
            return saveUserPreset (presets, name, key);
        }
    };
}

TEST (PresetNames, SanitisingCleansOrRefuses)
{
    const juce::String hundred = juce::String::repeatedString ("A", 62) + " ." + juce::String::repeatedString ("B", 36);

    struct Case { juce::String typed; juce::String clean; };
    const Case cases[] = {
        { "  My:Mix?  Two.KOV ", "My Mix Two" },
        { "Lead", "Lead" },
        // Cleaning stops only when another round would change nothing: the name the window asks
        // about is then the name the save uses.
        { "Name.kov.kov", "Name" },
        { "Lead..kov.", "Lead" },
        { "Lead..kov.kov", "Lead" },
        { "Lead. .kov.kov", "Lead" },
        { "Lead .KOV. ", "Lead" },
        { "Lead.kov.x", "Lead.kov.x" },
        { juce::String::repeatedString ("y", 60) + ".kov" + "zz", juce::String::repeatedString ("y", 60) },
        // A file name (with ".kov") may take 255 bytes.
        { repeated (han, 64), repeated (han, 64) },
        { repeated (guitar, 62, han), repeated (guitar, 62, han) },
        { "Trailing dots...", "Trailing dots" },
        { "a/b\\c|d*e<f>g\"h", "a b c d e f g h" },
        { "Tab\there", "Tab here" },
        { "Mix.v2", "Mix.v2" },
        { "COM0", "COM0" },
        { "COM10", "COM10" },
        { "CONSOLE", "CONSOLE" },
        { hundred, juce::String::repeatedString ("A", 62) },
        { juce::String::repeatedString ("x", 64), juce::String::repeatedString ("x", 64) },
        // refused
        { "", "" },
        { "   ", "" },
        { ".", "" },
        { "..", "" },
        { "....", "" },
        { " . . ", "" },
        { "?*:|", "" },
        { "\"<>\\/", "" },
        { "\x01\x02", "" },
        { ".kov", "" },
        { "con", "" },
        { "Con.backup", "" },
        { "LPT1", "" },
        { "com9", "" },
        { "nul.txt", "" },
        { "Aux", "" },
        { "PRN", "" },
        { "..kov.", "" },
        { repeated (guitar, 64), "" },
        { repeated (guitar, 63), "" },
        { repeated (guitar, 62, han) + "a", "" },
        { repeated (guitar, 70), "" },
    };

    for (const auto& c : cases)
    {
        juce::String message ("stale");
        EXPECT_EQ (sanitisePresetName (c.typed, message), c.clean) << c.typed;
        EXPECT_EQ (message, c.clean.isEmpty() ? "Preset name is invalid." : "") << c.typed;
        EXPECT_EQ (sanitisePresetName (c.clean, message), c.clean) << "cleaning again changed " << c.typed;
    }
}

TEST_F (UserPresetSave, NamesAndPathsDecideWhereAPresetGoes)
{
    struct Case { const char* typed; int code; const char* message; const char* savedFile; };
    const Case namedSaves[] = {
        { "  My:Mix?  Two.KOV ", 0, "", "User/My Mix Two.kov" },
        { "...", 1, "Preset name is invalid.", nullptr },
        { "con", 1, "Preset name is invalid.", nullptr },
    };

    for (const auto& c : namedSaves)
    {
        juce::String key ("stale");
        const auto result = saveUserPreset (presets, c.typed, key);
        EXPECT_EQ (result.code, c.code) << c.typed;
        EXPECT_EQ (result.message, c.message) << c.typed;
        EXPECT_EQ (key, c.savedFile != nullptr ? juce::String (c.savedFile).upToLastOccurrenceOf (".kov", false, false)
                                               : juce::String()) << c.typed;
        if (c.savedFile != nullptr)
        {
            EXPECT_TRUE (root.getChildFile (c.savedFile).existsAsFile()) << c.typed;
        }
    }

    const Case pathSaves[] = {
        { "Bare", 0, "", "User/Bare.kov" },
        { "\\User\\Back.KOV", 0, "", "User/Back.kov" },
        { "User/Songs/Lead", 0, "", "User/Songs/Lead.kov" },
        { "Factory/Default", 1, "Preset must live under User/.", nullptr },
        { "Elsewhere/x", 1, "Preset must live under User/.", nullptr },
        { "User/../Factory/x", 1, "Preset path contains invalid characters.", nullptr },
        { "User/a:b", 1, "Preset path contains invalid characters.", nullptr },
        { "user/lower", 1, "Resolved user preset path is invalid.", nullptr },
        { "User/", 1, "Resolved user preset path is invalid.", nullptr },
    };

    const auto factoryBefore = snapshotTree (presets.getFactoryFolder());

    for (const auto& c : pathSaves)
    {
        const auto result = savePresetToRelativePath (presets, c.typed);
        EXPECT_EQ (result.code, c.code) << c.typed;
        EXPECT_EQ (result.message, c.message) << c.typed;
        if (c.savedFile != nullptr)
        {
            EXPECT_TRUE (root.getChildFile (c.savedFile).existsAsFile()) << c.typed;
        }
    }

    EXPECT_EQ (snapshotTree (presets.getFactoryFolder()), factoryBefore);
    EXPECT_FALSE (root.getChildFile ("user").exists());
    EXPECT_FALSE (root.getChildFile ("Elsewhere").exists());
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}

// The 64-character rule lets through names whose file name is too long in bytes: those are refused
// as names, and a name that fits saves although a temporary file named after it would not fit.
TEST_F (UserPresetSave, LongNamesFitTheFileSystemOrAreRefusedAsNames)
{
    for (const auto& tooLong : { repeated (guitar, 64), repeated (guitar, 62, "\xe6\xbc\xa2" "a") })
    {
        juce::String key ("stale");
        const auto result = saveUserPreset (presets, tooLong, key);
        EXPECT_EQ (result.code, 1);
        EXPECT_EQ (result.message, "Preset name is invalid.");
        EXPECT_TRUE (key.isEmpty());
    }

    EXPECT_TRUE (user.findChildFiles (juce::File::findFiles, true, "*").isEmpty());

    for (const auto& name : { repeated (guitar, 62, han), repeated (guitar, 57), juce::String ("Round Trip") })
    {
        FilesCreatedIn created (user);
        ASSERT_TRUE (created.isWatching());

        juce::String key;
        const auto result = saveUserPreset (presets, name, key);
        EXPECT_EQ (result.code, 0) << result.message;
        EXPECT_EQ (key, "User/" + name);
        EXPECT_TRUE (user.getChildFile (name + ".kov").existsAsFile());

        // The temporary file has a short name of its own, whatever the preset is called.
        const auto names = created.names();
        EXPECT_TRUE (names.contains (name + ".kov"));

        for (const auto& each : names)
            if (each != name + ".kov")
            {
                EXPECT_FALSE (each.contains (name.substring (0, 4))) << each;
                EXPECT_LT (each.getNumBytesAsUTF8(), 64u) << each;
            }
    }

    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}

TEST_F (UserPresetSave, SavedFileIsTheWholeStateInTheDefaultXmlFormat)
{
    setPlain ("Bypass", 1.0f);
    setPlain ("Drive", 37.25f);
    setPlain ("Ceiling", -3.5f);
    setPlain ("ClipMode", 4.0f);
    setPlain ("OutputHPF", 120.0f);
    processor.state.state.setProperty ("isStateA", true, nullptr);
    const auto saved = allPlainValues();

    juce::String key;
    ASSERT_EQ (saveUserPreset (presets, "Round Trip", key).code, 0);
    EXPECT_EQ (key, "User/Round Trip");

    const auto file = user.getChildFile ("Round Trip.kov");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TROVANELLOParams"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("id=\"Bypass\""));
    EXPECT_FALSE (text.contains ("isStateA"));

    // Rendering the parsed file again with the framework's default format gives the same text.
    const auto parsed = juce::parseXML (file);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->toString(), text);
    EXPECT_EQ (parsed->getNumChildElements(), 14);

    // A second save under the same name replaces the first.
    setPlain ("Drive", 80.0f);
    ASSERT_EQ (save ("Round Trip").code, 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("value=\"80.0\""));

    setPlain ("Drive", 37.25f);
    ASSERT_EQ (save ("Round Trip").code, 0);
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, true, "*").size(), 1);

    // Loading it back after everything moved restores every value, "Bypass" included.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.77f);

    ASSERT_TRUE (presets.loadPresetFile (file));

    for (const auto& [id, value] : allPlainValues())
        EXPECT_NEAR (value, saved.at (id), 1.0e-3f) << id;

    EXPECT_EQ (plain ("Bypass"), 1.0f);
}

TEST_F (UserPresetSave, StructuralFailuresLeaveExistingPresetsAlone)
{
    ASSERT_EQ (save ("Keep").code, 0);
    const auto keep = user.getChildFile ("Keep.kov");

    // A regular file where the preset's folder must be.
    writeText (user.getChildFile ("Songs"), "not a folder");
    // A non-empty folder where the preset file must be.
    writeText (user.getChildFile ("Taken.kov").getChildFile ("inside.txt"), "in the way");

    const auto before = snapshotTree (user);
    setPlain ("Drive", 12.0f);

    struct Case { const char* path; int code; const char* message; };
    const Case cases[] = {
        { "User/Songs/Lead", 2, "Failed to create preset parent directory." },
        { "User/Taken", 6, "Failed to replace preset target with temporary file." },
    };

    for (const auto& c : cases)
    {
        const auto result = savePresetToRelativePath (presets, c.path);
        EXPECT_EQ (result.code, c.code) << c.path;
        EXPECT_EQ (result.message, c.message) << c.path;
    }

    EXPECT_EQ (snapshotTree (user), before);
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
    EXPECT_TRUE (keep.existsAsFile());
}

TEST_F (UserPresetSave, AShortWriteNeverReplacesAGoodPreset)
{
    ASSERT_EQ (save ("Existing").code, 0);
    const auto before = snapshotTree (user);
    ASSERT_GT (user.getChildFile ("Existing.kov").getSize(), 200);

    setPlain ("Drive", 99.0f);

    // A child process whose file-size limit lets the temporary file grow only part way, as a
    // full disk would: the write comes back short without an error status.
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        setrlimit (RLIMIT_FSIZE, &limit);

        juce::String key;
        const auto result = saveUserPreset (presets, "Existing", key);
        _exit (result.code == 5 && result.message == "Failed while writing temporary preset file." ? 0 : 10 + result.code);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the child's save gave code " << WEXITSTATUS (status) - 10;

    EXPECT_EQ (snapshotTree (user), before);
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}

// A preset is saved in the indented format, larger than the compact file it may have been loaded
// from: near the size a preset file may have, a preset carrying a long attribute of another
// writer loads, and its save would not load again. Up to the cap the save goes through and loads;
// one byte over, and for the largest preset that loads, it is refused with code 7 and the preset
// of that name stays as it was.
TEST_F (UserPresetSave, WhatWouldNotLoadAgainIsNotSaved)
{
    const auto loadWithNote = [this] (size_t noteLength)
    {
        const auto text = trovanello::test::presetWithNote (noteLength);
        const auto file = scratch / "Loaded.kov";
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_TRUE (presets.loadPresetFile (file)) << noteLength;
    };

    const auto big = user.getChildFile ("Big.kov");

    // What the format adds to the note, measured far below the cap.
    loadWithNote (1000);
    ASSERT_EQ (save ("Big").code, 0);
    const auto added = (size_t) big.getSize() - 1000;
    const auto fitting = kMaxUntrustedBlockBytes - added;
    const auto longest = trovanello::test::longestLoadableNote (processor.state);
    ASSERT_GT (longest, fitting) << "some preset that loads saves larger than the cap";

    loadWithNote (fitting);
    ASSERT_EQ (save ("Big").code, 0);
    EXPECT_EQ ((size_t) big.getSize(), kMaxUntrustedBlockBytes);
    EXPECT_TRUE (presets.readPresetFile (big).isValid());
    const auto before = snapshotTree (user);

    for (const auto noteLength : { fitting + 1, longest })
    {
        loadWithNote (noteLength);
        const auto result = save ("Big");
        EXPECT_EQ (result.code, 7) << noteLength;
        EXPECT_EQ (result.message, "Could not serialise preset state.");
        EXPECT_EQ (snapshotTree (user), before) << noteLength;
    }

    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}
