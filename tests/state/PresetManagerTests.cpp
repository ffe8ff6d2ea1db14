/*
 * Tests the preset manager and the tree helpers beside it: how keys are normalised and resolved to
 * files under a presets root, how keys are listed, how strict number parsing accepts or refuses
 * text, and how preset files load into a parameter state. Most tests build a PresetFolders
 * fixture, write files into its root, call one manager method and then check the result. Loading
 * tests save the holder's live tree text first and compare it again after each refused load, so
 * any refusal must leave the state exactly as it was. The tree helpers completeParameterTree,
 * setParamEntryValue and scanLegacyClipperEntry are also tested directly, without a manager.
 */
#include <gtest/gtest.h>

#include "state/ParameterTreeValidation.h"
#include "state/PresetFolderStamp.h"
#include "state/PresetManager.h"
#include "support/HangWatchdog.h"
#include "support/TestFiles.h"
#include "tests/state/OverlongMarkup.h"
#include "tests/state/ParameterStateHolder.h"
#include "tests/state/PresetFolderFiles.h"

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// Members are initialised in declaration order, so scratch and root exist before the manager,
// which takes holder.state and root. Reordering the members would pass the manager an unbuilt
// state or an empty path.
struct PresetFolders
{
    trovanello::test::TemporaryFolder scratch;
    // The path is only named here; the constructor test below shows the manager creating Factory
    // and User under it.
    juce::File root = scratch / "Presets";
    ParameterStateHolder holder;
    PresetManager manager { holder.state, "TROVANELLO", root };

    // Writes a file under root and returns it, so tests can hand it straight to loadPresetFile.
    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = root.getChildFile (relativePath);
        // getChildFile only builds a path, and replaceWithText fails if the folder is missing, so
        // nested keys such as "User/Deep/Inner.kov" need their parents created first.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // The manager installed the shipped presets; listings that count keys want only their own.
    void removeInstalledFactoryPresets()
    {
        root.getChildFile ("Factory").deleteRecursively();
        // The folder is recreated empty rather than left deleted, so Factory still exists as it
        // would after construction.
        root.getChildFile ("Factory").createDirectory();
    }
};
} // namespace

TEST (PresetKeys, NormalisationTable)
{
    // Each pair is raw input and expected key. Backslashes become slashes, runs of slashes
    // collapse, leading slashes and outer spaces go, and one trailing ".kov" is stripped in any
    // case. So "Default.kov.kov" keeps one extension, and "a .kov" also loses the space before it.
    const std::pair<const char*, const char*> cases[] = {
        { "  \\User\\\\Songs//Lead.KOV ", "User/Songs/Lead" },
        { "Default.kov.kov", "Default.kov" },
        { "Factory/Default", "Factory/Default" },
        { "///User/a .kov", "User/a" },
        { "User////x", "User/x" },
        { "", "" },
        { ".kov", "" },
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (normalisePresetKey (input), juce::String (expected)) << input;
}

TEST (PresetKeys, ResolutionRefusesUnsafeKeysAndFindsFiles)
{
    PresetFolders folders;
    const auto existing = folders.write ("User/Mine.kov", presetText ({ { "Drive", "1" } }));
    // A directory named like a preset, so the refusal of "Folder" shows that resolution wants a
    // file and not just a matching name.
    folders.root.getChildFile ("User/Folder.kov").createDirectory();

    // Refused: empty results, parents, drive letters, bare names without a file, escapes.
    for (const auto* key : { "", "  ", ".kov", "../x", "User/../../x", "Factory/a..b", "C:/x", "User/a:b",
                             "Missing", "Folder", "~", "~/Mine", "~root" })
        EXPECT_EQ (folders.manager.resolvePresetFile (key), juce::File()) << key;

    // A bare name with no folder is looked up and found under User.
    EXPECT_EQ (folders.manager.resolvePresetFile ("Mine"), existing);
    // Lower case matches only where file names are not case-sensitive; elsewhere the key names no
    // file.
    EXPECT_EQ (folders.manager.resolvePresetFile (" mine.KOV "), juce::File::areFileNamesCaseSensitive() ? juce::File() : existing);
    EXPECT_EQ (folders.manager.resolvePresetFile ("User/Mine"), existing);
    EXPECT_EQ (folders.manager.resolvePresetFile ("\\User\\Mine.kov"), existing);
    // A key with a folder resolves to its path even when no file exists there, unlike the bare
    // "Missing", which is refused.
    EXPECT_EQ (folders.manager.resolvePresetFile ("Factory/Nope"), folders.root.getChildFile ("Factory/Nope.kov"));
    EXPECT_FALSE (folders.manager.resolvePresetFile ("Factory/Nope").exists());
}

TEST (PresetKeys, ListingSkipsRootFilesAndSortsIgnoringCase)
{
    PresetFolders folders;
    // Shipped presets would add keys and break the exact comparison.
    folders.removeInstalledFactoryPresets();
    const auto text = presetText ({ { "Drive", "1" } });
    folders.write ("Loose.kov", text);
    folders.write ("User/B.kov", text);
    folders.write ("user/a.kov", text);
    folders.write ("Factory/Default.kov", text);
    folders.write ("User/Deep/Inner.kov", text);
    folders.write ("User/notes.txt", text);

    // Loose.kov at the root and notes.txt are left out, and nested folders give multi-part keys.
    // The order ignores case, so "user/a" comes before "User/B".
    const juce::StringArray expected { "Factory/Default", "user/a", "User/B", "User/Deep/Inner" };
    EXPECT_EQ (folders.manager.listPresetKeys(), expected);
}

TEST (PresetKeys, ListingEndsOnSymlinkLoop)
{
    PresetFolders folders;
    folders.removeInstalledFactoryPresets();
    folders.write ("User/A.kov", presetText ({ { "Drive", "1" } }));
    // User/Loop points back at User, so a walk that follows links without a check would never end.
    ASSERT_TRUE (folders.root.getChildFile ("User").createSymbolicLink (folders.root.getChildFile ("User/Loop"), true));

    const auto keys = folders.manager.listPresetKeys();
    EXPECT_TRUE (keys.contains ("User/A"));
    // The bound allows a few repeats through the link but fails an endless walk.
    EXPECT_LT (keys.size(), 10);
}

// A name that is not valid UTF-8 gives no key that names its file again once a state is saved,
// so neither such a file nor anything in a folder so named is listed, and the key a string of
// such bytes makes names no file. The folder stamp walks the same folders.
TEST (PresetKeys, NamesThatAreNotUtf8AreLeftOut)
{
    PresetFolders folders;
    folders.removeInstalledFactoryPresets();
    const auto text = presetText ({ { "Drive", "1" } });
    folders.write ("User/Good.kov", text);
    // A name in valid UTF-8 outside ASCII is kept, so the filter is about bad encoding, not about
    // non-ASCII.
    folders.write (juce::String::fromUTF8 ("User/Caf\xc3\xa9.kov"), text);

    presetfiles::FilesWithRawNames raw;
    const auto user = folders.root.getChildFile ("User");

    for (const auto& name : presetfiles::presetNamesNotUtf8())
        raw.write (user, name.bytes + ".kov", text);

    // A bad byte in a folder name hides every file below that folder.
    raw.write (user, "Folder \xFF/Inner.kov", text);
    // A folder at the root with a bad lead sequence and a long tail, so the check covers root
    // folders and long names.
    raw.write (folders.root, "\xC0\x80" + std::string (100, 'b') + "/Deep.kov", text);

    const juce::StringArray expected { juce::String::fromUTF8 ("User/Caf\xc3\xa9"), "User/Good" };
    EXPECT_EQ (folders.manager.listPresetKeys(), expected);
    // The folder stamp walks the same tree and must still report itself current with these names
    // present.
    EXPECT_TRUE (PresetFolderStamp::read (folders.root).isCurrent());

    for (const auto& name : presetfiles::presetNamesNotUtf8())
    {
        // Only names whose decoded string has as many bytes are tried here; the rest are skipped.
        if (! name.decodesToAsManyBytes)
            continue;

        // The string a file name of these bytes makes.
        const juce::String bare (juce::CharPointer_UTF8 (name.bytes.c_str()));
        // Neither the bare string nor one under User may resolve to the raw-named file, even
        // though it exists.
        EXPECT_EQ (folders.manager.resolvePresetFile (bare), juce::File()) << name.what;
        EXPECT_EQ (folders.manager.resolvePresetFile ("User/" + bare), juce::File()) << name.what;
    }

    // The valid file still resolves with the raw-named files beside it.
    EXPECT_EQ (folders.manager.resolvePresetFile ("Good"), user.getChildFile ("Good.kov"));
}

TEST (PresetManagerFolders, ConstructorCreatesFactoryAndUserFolders)
{
    trovanello::test::TemporaryFolder scratch;
    // Two missing levels, so the constructor must create the whole chain, not just the last
    // folder.
    const auto root = scratch / "Deep/Presets";
    ParameterStateHolder holder;
    PresetManager manager (holder.state, "TROVANELLO", root);

    EXPECT_TRUE (root.getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (root.getChildFile ("User").isDirectory());
    EXPECT_EQ (manager.getFactoryFolder(), root.getChildFile ("Factory"));
    EXPECT_EQ (manager.getUserFolder(), root.getChildFile ("User"));
}

TEST (PresetManagerFolders, DefaultRootLiesInApplicationData)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("kovRIX/TROVANELLO/Presets");
    // The default root is a fixed path under the user application data folder: a vendor folder,
    // then the given name, then Presets.
    EXPECT_EQ (PresetManager::defaultPresetsRoot ("TROVANELLO"), expected);
}

TEST (StrictNumbers, Table)
{
    // Dots on either side, outer spaces, a plus sign and exponents are accepted. "1e-9999"
    // underflows to 0 and is accepted, while "1e999" further down overflows and is refused.
    const std::pair<const char*, double> accepted[] = {
        { "5.", 5.0 }, { ".5", 0.5 }, { " -1e3 ", -1000.0 }, { "+2", 2.0 }, { "1.5E-2", 0.015 },
        { "20000.0", 20000.0 }, { "-0.9907464981079102", -0.9907464981079102 }, { "1e-06", 1.0e-6 },
        { "1.0e+308", 1.0e308 }, { "4.9406564584124654e-324", 4.9406564584124654e-324 }, { "1e-9999", 0.0 },
    };

    // Digits as many as a writer of doubles could ever need, twice over; one more is refused.
    const auto mostDigits = juce::String ("-0.9907464981079102") + juce::String::repeatedString ("0", 64 - 17);
    double longest = 0.0;
    // "-0.9907464981079102" holds 17 digits, and 47 zeros make 64 in all, which is accepted;
    // adding a 65th makes the call fail.
    EXPECT_TRUE (parseStrictNumber (mostDigits, longest));
    EXPECT_DOUBLE_EQ (longest, -0.9907464981079102);
    EXPECT_FALSE (parseStrictNumber (mostDigits + "0", longest));

    for (const auto& [text, expected] : accepted)
    {
        double value = 0.0;
        EXPECT_TRUE (parseStrictNumber (text, value)) << text;
        EXPECT_DOUBLE_EQ (value, expected) << text;
    }

    // Past a sane length the framework's parser overflows its exponent (1e3888888888 read as 0) or
    // misreads the digits it drops.
    const auto longInteger = juce::String::repeatedString ("1", 1100);

    // These include hex, inf and nan, a comma decimal, units, two signs, inner spaces, a missing
    // mantissa or exponent, and exponents past any double. "1e+00001" is refused though small, and
    // so is a 1100-digit integer.
    for (const auto* text : { "", " ", ".", "1e", "0x10", "inf", "nan", "1,5", "1e999", "12dB", "--1", "1 2", "e5", "+", "1.2.3",
                              "1e3888888888", "-1e-3888888888", "1e99999", "1e+00001",
                              longInteger.toRawUTF8() })
    {
        // The output starts at 42, so a failed parse must also leave it untouched.
        double value = 42.0;
        EXPECT_FALSE (parseStrictNumber (text, value)) << text;
        EXPECT_EQ (value, 42.0) << text;
    }
}

TEST (PresetLoading, RefusedPresetsChangeNothing)
{
    PresetFolders folders;
    // Non-default values, so a refused load that wrongly reset to defaults would change the live
    // text.
    folders.holder.setPlain ("Drive", 33.0f);
    folders.holder.setPlain ("Bypass", 1.0f);
    const auto before = folders.holder.liveTreeText();

    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Each row must fail the load. The rows cover stray children and text, a missing value, empty
    // or unknown ids, non-strict numbers, duplicates that differ, root and tag names in the wrong
    // case, base64 attributes, DOCTYPE and entities, and nesting deep or hidden by comments.
    const std::pair<const char*, juce::String> refused[] = {
        { "child element", header + "<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\"><X/></PARAM></TROVANELLOParams>" },
        { "text inside PARAM", header + "<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\">t</PARAM></TROVANELLOParams>" },
        { "text in root", header + "<TROVANELLOParams>text<PARAM id=\"Drive\" value=\"1\"/></TROVANELLOParams>" },
        { "no value", presetText ({}).replace ("</TROVANELLOParams>", "<PARAM id=\"Drive\"/></TROVANELLOParams>") },
        { "empty id", presetText ({ { "", "1" } }) },
        { "unknown id", presetText ({ { "Volume", "1" } }) },
        { "unit", presetText ({ { "Drive", "12dB" } }) },
        { "exponent past any double", presetText ({ { "Drive", "1e3888888888" } }) },
        { "duplicate differing", presetText ({ { "Drive", "1" }, { "Drive", "2" } }) },
        { "wrong root", presetText ({ { "Drive", "1" } }, "OtherParams") },
        { "lower-case root", presetText ({ { "Drive", "1" } }, "trovanelloparams") },
        { "lower-case param", presetText ({}).replace ("</TROVANELLOParams>", "<param id=\"Drive\" value=\"1\"/></TROVANELLOParams>") },
        { "other child", presetText ({}).replace ("</TROVANELLOParams>", "<Other/></TROVANELLOParams>") },
        { "base64 attribute", presetText ({ { "Drive", "1" } }).replace ("<TROVANELLOParams>", "<TROVANELLOParams base64:x=\"4294967295.AAAA\">") },
        { "base64 on PARAM", presetText ({}).replace ("</TROVANELLOParams>", "<PARAM id=\"Drive\" value=\"1\" base64:v=\"-1.AAAA\"/></TROVANELLOParams>") },
        { "doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE TROVANELLOParams SYSTEM \"/etc/passwd\">\n<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\"/></TROVANELLOParams>" },
        { "entity bomb", "<?xml version=\"1.0\"?>\n<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                         "<TROVANELLOParams><PARAM id=\"Drive\" value=\"&d;\"/></TROVANELLOParams>" },
        { "lower-case doctype", "<!doctype x [<!entity a \"1\">]><TROVANELLOParams/>" },
        { "not xml", "this is not a preset" },
        { "empty", "" },
        { "truncated", presetText ({ { "Drive", "1" }, { "Input", "2" } }).dropLastCharacters (40) },
        { "deep nesting", header + juce::String::repeatedString ("<a>", 200000) },
        { "nesting hidden by comments", header + juce::String::repeatedString ("<a <!-- /> -->>", 50000) },
        { "entity-named elements", header + "<TROVANELLOParams>&" + juce::String::repeatedString ("<a>", 50000) + ";</TROVANELLOParams>" },
    };

    for (const auto& [name, text] : refused)
    {
        // Every row overwrites the same file, so a leftover from an earlier row cannot make a
        // later one pass.
        const auto file = folders.write ("User/Refused.kov", text);
        EXPECT_FALSE (folders.manager.loadPresetFile (file)) << name;
        EXPECT_EQ (folders.holder.liveTreeText(), before) << name;
    }

    // Invalid UTF-8 and a NUL byte.
    static const char withNul[] = "<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\"/>\0</TROVANELLOParams>";

    // These are written as raw bytes because a juce::String would re-encode the bad byte and could
    // not hold the NUL.
    for (const auto& bytes : { std::string ("<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\xff\"/></TROVANELLOParams>"),
                               std::string (withNul, sizeof (withNul) - 1) })
    {
        const auto file = folders.root.getChildFile ("User/Bytes.kov");
        file.replaceWithData (bytes.data(), bytes.size());
        EXPECT_FALSE (folders.manager.loadPresetFile (file));
        EXPECT_EQ (folders.holder.liveTreeText(), before);
    }

    // An empty File, a missing file and a directory must each be refused.
    EXPECT_FALSE (folders.manager.loadPresetFile ({}));
    EXPECT_FALSE (folders.manager.loadPresetFile (folders.root.getChildFile ("User/Missing.kov")));
    EXPECT_FALSE (folders.manager.loadPresetFile (folders.root.getChildFile ("User")));
    EXPECT_EQ (folders.holder.liveTreeText(), before);
}

TEST (PresetLoading, OverlongMarkupIsRefusedAtOnceAndChangesNothing)
{
    // Aborts the run if any case takes more than 60 seconds, so a parser that slows badly on long
    // markup fails instead of hanging.
    const trovanello::test::HangWatchdog watchdog ("loading presets with overlong markup", std::chrono::seconds (60));
    PresetFolders folders;
    folders.holder.setPlain ("Drive", 33.0f);
    const auto before = folders.holder.liveTreeText();
    const auto file = folders.root.getChildFile ("User/Overlong.kov");

    for (const auto& [name, text] : trovanello::test::treesWithOverlongMarkup())
    {
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_FALSE (folders.manager.loadPresetFile (file)) << name;
        // The in-memory path must refuse the same bytes as the file path.
        EXPECT_FALSE (loadPresetData (folders.holder.state, text.data(), text.size())) << name;
        EXPECT_EQ (folders.holder.liveTreeText(), before) << name;
    }

    // The same tree with the attribute written plainly loads.
    const juce::String plain ("<TROVANELLOParams note=\"a&gt;b\"><PARAM id=\"Drive\" value=\"7\"/></TROVANELLOParams>");
    EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Plain.kov", plain)));
    EXPECT_FLOAT_EQ (folders.holder.plain ("Drive"), 7.0f);
}

TEST (PresetLoading, OversizedAndSpecialFilesAreNotRead)
{
    PresetFolders folders;
    const auto before = folders.holder.liveTreeText();

    // A valid preset padded past the cap with white space.
    auto big = presetText ({ { "Drive", "77" } });
    // Ten megabytes of spaces after a valid preset; a reader that trimmed before checking size
    // would wrongly accept it.
    big << juce::String::repeatedString (" ", 10 * 1024 * 1024);
    const auto bigFile = folders.write ("User/Big.kov", big);
    EXPECT_FALSE (folders.manager.loadPresetFile (bigFile));

    // Endless devices and pipes would hang or exhaust memory if they were read.
    const auto zero = folders.root.getChildFile ("User/Zero.kov");
    // The link has a preset name but points at an endless device, so the loader must check what a
    // path is before reading it.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    EXPECT_FALSE (folders.manager.loadPresetFile (zero));

    const auto fifo = folders.root.getChildFile ("User/Pipe.kov");
    // A named pipe with no writer; a plain open for reading would wait forever.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (folders.manager.loadPresetFile (fifo));

    EXPECT_EQ (folders.holder.liveTreeText(), before);
}

TEST (PresetLoading, AcceptedPresets)
{
    PresetFolders folders;
    auto& holder = folders.holder;

    // Only "Drive": everything else, "Bypass" included, goes to its default.
    holder.setPlain ("Bypass", 1.0f);
    holder.setPlain ("Input", 6.0f);
    holder.setPlain ("ClipMode", 4.0f);
    // Each parameter missing from the file goes back to its default. The checks below show those
    // defaults: Bypass, Input and ClipMode 0, SafeLimiterMode 1, OutputLPF 20000.
    EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Drive.kov", presetText ({ { "Drive", "42.5" } }))));
    EXPECT_FLOAT_EQ (holder.plain ("Drive"), 42.5f);
    EXPECT_EQ (holder.plain ("Bypass"), 0.0f);
    EXPECT_EQ (holder.plain ("Input"), 0.0f);
    EXPECT_EQ (holder.plain ("ClipMode"), 0.0f);
    EXPECT_EQ (holder.plain ("SafeLimiterMode"), 1.0f);
    EXPECT_EQ (holder.plain ("OutputLPF"), 20000.0f);

    // Repeated id with the same number: accepted, first entry wins.
    EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Dup.kov", presetText ({ { "Drive", "1" }, { "Drive", "1.0" } }))));
    // "1" and "1.0" are the same number, so the duplicate is allowed.
    EXPECT_FLOAT_EQ (holder.plain ("Drive"), 1.0f);

    // Legacy clipper switch becomes the limiter mode, whatever the file says for the mode.
    const std::tuple<const char*, const char*, float> clipperCases[] = {
        { "0.7", "2", 1.0f }, { "0.2", "2", 0.0f }, { "0.5", "0", 1.0f }, { "nan", "2", 0.0f },
    };

    for (const auto& [clipper, mode, expected] : clipperCases)
    {
        const auto text = presetText ({ { "SafeLimiterMode", mode }, { "Clipper", clipper } });

        if (juce::String (clipper) == "nan")
        {
            // Not a number: the whole preset is refused.
            EXPECT_FALSE (folders.manager.loadPresetFile (folders.write ("User/Clip.kov", text)));
            continue;
        }

        EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Clip.kov", text))) << clipper;
        EXPECT_EQ (holder.plain ("SafeLimiterMode"), expected) << clipper;
        // The legacy entry is turned into the mode and not kept in the live state.
        EXPECT_FALSE (holder.state.copyState().getChildWithProperty ("id", "Clipper").isValid());
    }

    // Out-of-range values are clamped to the range ends, steps snapped, choices rounded.
    EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Range.kov",
        presetText ({ { "Drive", "1000" }, { "Input", "-1e3" }, { "ClipMode", "2.6" }, { "Bypass", "0.7" }, { "OutputHPF", "9999" } }))));
    // Drive 1000 clamps to its top of 100, Input -1000 to -24, ClipMode 2.6 rounds to 3, Bypass
    // 0.7 to 1, and OutputHPF 9999 to 500.
    EXPECT_EQ (holder.plain ("Drive"), 100.0f);
    EXPECT_EQ (holder.plain ("Input"), -24.0f);
    EXPECT_EQ (holder.plain ("ClipMode"), 3.0f);
    EXPECT_EQ (holder.plain ("Bypass"), 1.0f);
    EXPECT_EQ (holder.plain ("OutputHPF"), 500.0f);

    EXPECT_TRUE (folders.manager.loadPresetFile (folders.write ("User/Snap.kov", presetText ({ { "Drive", "12.3456" } }))));
    // 12.3456 snaps to 12.35, which shows Drive moving in steps of 0.01.
    EXPECT_FLOAT_EQ (holder.plain ("Drive"), 12.35f);

    // "isStateA" on the root is dropped; other root properties and a byte-order mark are fine.
    auto withRootProperties = presetText ({ { "Drive", "5" } }).replace ("<TROVANELLOParams>", "<TROVANELLOParams isStateA=\"0\" note=\"x\">");
    const auto bomFile = folders.root.getChildFile ("User/Bom.kov");
    juce::MemoryOutputStream bytes;
    // The UTF-8 byte-order mark, written before the text so the loader must skip it.
    bytes.writeByte ((char) 0xEF); bytes.writeByte ((char) 0xBB); bytes.writeByte ((char) 0xBF);
    bytes << withRootProperties;
    bomFile.replaceWithData (bytes.getData(), bytes.getDataSize());
    EXPECT_TRUE (folders.manager.loadPresetFile (bomFile));
    EXPECT_FLOAT_EQ (holder.plain ("Drive"), 5.0f);
    // The root property is dropped so a preset cannot carry it into the state.
    EXPECT_FALSE (holder.state.state.hasProperty ("isStateA"));
}

TEST (ParameterTrees, CompletionDropsExcludedAndFailsOnBadNumbers)
{
    ParameterStateHolder holder;
    auto tree = juce::ValueTree::fromXml (presetText ({ { "Bypass", "1" }, { "Drive", "3" }, { "Clipper", "1" } }));
    ASSERT_TRUE (tree.isValid());
    // "Bypass" is passed as excluded, so its entry is removed even though the file set it.
    EXPECT_TRUE (completeParameterTree (tree, holder.state, { "Bypass" }));
    EXPECT_FALSE (tree.getChildWithProperty ("id", "Bypass").isValid());
    EXPECT_FALSE (tree.getChildWithProperty ("id", "Clipper").isValid());
    // Filled-in entries for the other parameters bring the count to 13.
    EXPECT_EQ (tree.getNumChildren(), 13);
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "Drive")["value"], 3.0);

    auto bad = juce::ValueTree::fromXml (presetText ({ { "Drive", "abc" } }));
    const auto badBefore = bad.toXmlString();
    // A failed completion must leave the tree as it was, not half filled.
    EXPECT_FALSE (completeParameterTree (bad, holder.state, {}));
    EXPECT_EQ (bad.toXmlString(), badBefore);

    juce::ValueTree wrongType ("Other");
    EXPECT_FALSE (completeParameterTree (wrongType, holder.state, {}));
    juce::ValueTree invalid;
    EXPECT_FALSE (completeParameterTree (invalid, holder.state, {}));

    juce::ValueTree entries ("TROVANELLOParams");
    // A second set on the same id replaces the value in place rather than adding an entry.
    setParamEntryValue (entries, "Drive", 2.0);
    setParamEntryValue (entries, "Drive", 4.0);
    EXPECT_EQ (entries.getNumChildren(), 1);
    EXPECT_EQ ((double) entries.getChild (0)["value"], 4.0);
}

TEST (ParameterTrees, ClipperScanFindsTheLastEntryAtAnyDepth)
{
    const auto xml = juce::parseXML ("<R><PARAM id=\"Clipper\" value=\"1\"/><G><PARAM id=\"Clipper\" value=\" 0.2 \"/></G></R>");
    ASSERT_NE (xml, nullptr);
    // The nested entry comes last in document order, so its value wins. " 0.2 " is read despite
    // its spaces and counts as off.
    const auto scan = scanLegacyClipperEntry (*xml);
    EXPECT_TRUE (scan.found);
    EXPECT_FALSE (scan.on);

    // With no Clipper entry at all, found stays false.
    const auto none = juce::parseXML ("<R><PARAM id=\"Drive\" value=\"1\"/></R>");
    EXPECT_FALSE (scanLegacyClipperEntry (*none).found);
}
