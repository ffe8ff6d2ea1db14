/*
 * Tests the plugin's host state blob. A full save is restored into a fresh processor, which must
 * bring back both comparison slots, their preset keys, baselines, dirty marks, the editor flags
 * and Bypass; from the second save on, the bytes must not change. The restore cases build blobs by
 * hand through StateElement, slotTreeText and base64Of, covering bare parameter trees, missing or
 * invalid slots, and stored marks that are recomputed rather than trusted. Empty, random,
 * truncated, byte-flipped, entity-laden and overlong blobs must be refused, leaving what the
 * processor would save unchanged. The last case drives writeStateBlob and readStateBlob with only
 * a ComparisonState and SavedEditorFlags.
 */
#include <gtest/gtest.h>

#include "tests/state/StateTestSupport.h"

#include "state/BaselineSnapshot.h"
#include "state/StateBlob.h"
#include "state/UntrustedXml.h"
#include "support/AddressSpaceCap.h"
#include "support/HangWatchdog.h"
#include "support/TestFiles.h"
#include "tests/state/OverlongMarkup.h"

#include <random>
#include <string>

using namespace trovanello::test;

namespace
{
// Builds the text of a slot's parameter tree with one PARAM element per pair, in the order given.
// Values are written verbatim, so a case can pass "abc" or "1e999" to make a tree invalid, and a
// repeated id is kept as two elements.
juce::String slotTreeText (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::String text ("<TROVANELLOParams>");

    for (const auto& [id, value] : entries)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";

    return text + "</TROVANELLOParams>";
}

juce::String base64Of (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

// A full state element; children and attributes are added by each case.
struct StateElement
{
    // Each case adds its own attributes and children to this root, so an attribute or child that
    // no case sets is absent rather than empty.
    juce::XmlElement root { "TrovanelloState" };

    // Returns *this so that a whole state can be written as one chained expression.
    StateElement& attribute (const char* name, const juce::String& value)
    {
        root.setAttribute (name, value);
        return *this;
    }

    StateElement& child (const char* name, const juce::String& text)
    {
        root.createNewChildElement (name)->addTextElement (text);
        return *this;
    }

    // Puts a slot in the saved form: the tree text becomes binary XML, then base64 text inside the
    // named child. Cases that need raw or hostile text in a slot call child directly instead.
    StateElement& slot (const char* name, const juce::String& treeText)
    {
        return child (name, base64Of (binaryXml (treeText)));
    }

    // Const, so the same element can be turned into a blob more than once.
    juce::MemoryBlock blob() const { return binaryXml (root); }
};

// A full state with a valid slot A, whose root element carries the given attribute text.
juce::MemoryBlock stateWithRootAttributes (const std::string& attributes, const juce::String& slotText)
{
    // Joined as raw text rather than through XmlElement, so the attribute string, which may hold
    // hundreds of thousands of names or references, reaches binaryText exactly as written.
    return binaryText ("<TrovanelloState " + attributes + "><STATE_A>" + slotText.toStdString()
                       + "</STATE_A></TrovanelloState>");
}

// Every tracked value is zero except index 3. The restore cases read index 3 back as Drive's
// normalised value, which is 0.2 for Drive 20.
juce::MemoryBlock goodBaseline (float driveNormalised)
{
    TrackedValues values {};
    values[3] = driveNormalised;
    return makeBaselineSnapshotFromValues (values.data(), (int) values.size());
}

struct Restored
{
    ProcessorHarness harness;
    // Bound after harness, because members are initialised in declaration order and p dereferences
    // the harness.
    TrovanelloAudioProcessor& p = *harness;

    // Reads the stored state of a slot, not the live parameters. As the Clipper case shows, an id
    // that is absent comes back as NaN.
    float slotValue (int slot, const char* id) { return valueInBlock (p.comparison().getStoredSlotState (slot), id); }
};
} // namespace

TEST (StateBlob, RoundTripRestoresEverything)
{
    ProcessorHarness source;
    auto& a = *source;

    // Slot A: shaped and stepped values, a key, clean.
    source.setParameter ("Drive", 33.33f);
    source.setParameter ("Ceiling", -6.5f);
    source.setParameter ("ClipMode", 3.0f);
    source.setParameter ("OutputHPF", 80.0f);
    source.setParameter ("MidVolume", -3.0f);
    // The baseline is captured before switching, so A is clean against it, with Bypass off.
    a.comparison().captureSlotBaseline (0);
    a.comparison().setSlotPresetPath (0, "User/Alpha");

    // Slot B: other values, a key, dirty against its baseline; B active, Bypass on.
    a.comparison().switchToSlotB ();
    a.comparison().setSlotPresetPath (1, "Factory/Beta");
    source.setParameter ("Drive", 70.0f);
    source.setParameter ("Input", 5.0f);
    source.setParameter ("OutputLPF", 9000.0f);
    source.setParameter ("Bypass", 1.0f);
    a.setUiAdvPanelOpen (true);
    a.setUiShortcutsEnabled (false);
    // Lets the processor's poll run, so the dirty marks are recomputed before they are asserted.
    pumpMessages (60);
    ASSERT_TRUE (a.comparison().isSlotDirty (1));
    // Bypass is global, so turning it on while B is active also sets bit 13 in A's mark against a
    // baseline that holds it off.
    ASSERT_EQ (a.comparison().getSlotDirtyMask (0), 1u << 13) << "A differs from its baseline only in the global Bypass";

    // The first save comes from a processor that was set up by hand; the restored processor must
    // then agree with it slot by slot.
    const auto blob = saveState (a);

    ProcessorHarness target;
    auto& b = *target;
    restoreState (b, blob);

    EXPECT_TRUE (b.comparison().wasHostStateRestored());
    // B was active at save time, so the restore must not fall back to A.
    EXPECT_FALSE (b.comparison().activeSlot() == 0);
    EXPECT_TRUE (b.getUiAdvPanelOpen());
    EXPECT_FALSE (b.getUiShortcutsEnabled());
    EXPECT_EQ (target.plainValue ("Bypass"), 1.0f);

    for (const auto* id : { "Drive", "Input", "OutputLPF", "Ceiling", "ClipMode" })
        EXPECT_NEAR (target.plainValue (id), source.plainValue (id), 1.0e-3f) << id;

    // A is inactive after the restore, so its values are read from its stored slot block, not from
    // the live parameters.
    EXPECT_NEAR (valueInBlock (b.comparison().getStoredSlotState (0), "Drive"), 33.33f, 1.0e-4f);
    EXPECT_NEAR (valueInBlock (b.comparison().getStoredSlotState (0), "OutputHPF"), 80.0f, 1.0e-3f);
    EXPECT_NEAR (valueInBlock (b.comparison().getStoredSlotState (0), "MidVolume"), -3.0f, 1.0e-4f);

    for (int slot : { 0, 1 })
    {
        EXPECT_EQ (b.comparison().getSlotPresetPath (slot), a.comparison().getSlotPresetPath (slot));
        EXPECT_EQ (b.comparison().getSlotBaselineSnapshot (slot), a.comparison().getSlotBaselineSnapshot (slot)) << slot;
        EXPECT_EQ (b.comparison().getSlotDirtyMask (slot), a.comparison().getSlotDirtyMask (slot)) << slot;
        EXPECT_EQ (b.comparison().isSlotDirty (slot), a.comparison().isSlotDirty (slot)) << slot;
    }

    // The poll's recompute agrees with the restored marks.
    pumpMessages (60);
    EXPECT_EQ (b.comparison().getSlotDirtyMask (1), a.comparison().getSlotDirtyMask (1));

    // From the second save on, save and restore change nothing at all.
    auto previous = saveState (b);

    // Eight generations, each restoring into a fresh harness and saving again. Every saved blob
    // must equal the previous one byte for byte, so nothing drifts over repeated project loads.
    for (int round = 0; round < 8; ++round)
    {
        ProcessorHarness next;
        restoreState (*next, previous);
        pumpMessages (20);
        const auto saved = saveState (*next);
        EXPECT_EQ (saved, previous) << "round " << round;
        previous = saved;
    }
}

TEST (StateBlob, ActiveSlotIsSavedWithTheLiveValues)
{
    Restored r;
    r.harness.setParameter ("Drive", 12.0f);
    const auto blob = saveState (r.p);
    // Parses the saved blob with the framework's binary XML reader, to check the layout directly
    // rather than through restoreState.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("PluginStateVersion"), 3);
    EXPECT_EQ (xml->getStringAttribute ("ProductLine"), "TROVANELLO");

    // The layout hosts keep in their projects: attributes and children in this order.
    juce::StringArray attributes, children;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));

    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());

    // StringArray equality compares element by element, so this pins the order of the attributes
    // as well as their names.
    EXPECT_EQ (attributes, (juce::StringArray { "PluginStateVersion", "ProductLine", "isStateA", "globalBypassOn",
                                                "uiAdvPanelOpen", "uiShortcutsEnabled", "presetAPath", "presetBPath",
                                                "presetKeyA", "presetKeyB", "dirtyA", "dirtyB", "dirtyMaskA", "dirtyMaskB" }));
    EXPECT_EQ (children, (juce::StringArray { "STATE_A", "STATE_B", "BASELINE_A", "BASELINE_B" }));

    juce::MemoryBlock stateA;
    // Each slot child holds the base64 text of a binary slot block. Drive 12 must show up in A
    // because A is the active slot when the save is made.
    ASSERT_TRUE (stateA.fromBase64Encoding (xml->getChildByName ("STATE_A")->getAllSubText()));
    EXPECT_FLOAT_EQ (valueInBlock (stateA, "Drive"), 12.0f);
}

TEST (StateBlob, RestoreCases)
{
    // treeA gives Drive 20 and Input -2, treeB gives Drive 40. The cases tell which slot won by
    // reading Drive.
    const auto treeA = slotTreeText ({ { "Drive", "20" }, { "Input", "-2" } });
    const auto treeB = slotTreeText ({ { "Drive", "40" } });

    // Bare tree: both slots, A active, keys empty; editor flags and Bypass untouched. The
    // baselines hold 0 for "Bypass", which stays on: that is the one parameter marked.
    {
        Restored r;
        r.p.setUiAdvPanelOpen (true);
        r.harness.setParameter ("Bypass", 1.0f);
        // Older versions kept the active slot on the tree itself: bare trees always make A active.
        restoreState (r.p, binaryXml (slotTreeText ({ { "Drive", "20" }, { "Bypass", "0" } })
                                          .replace ("<TROVANELLOParams>", "<TROVANELLOParams isStateA=\"0\">")));
        // The isStateA="0" on the bare tree's root is ignored, so A is active.
        EXPECT_TRUE (r.p.comparison().activeSlot() == 0);
        EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 20.0f);
        EXPECT_EQ (r.harness.plainValue ("Bypass"), 1.0f);
        EXPECT_TRUE (r.p.getUiAdvPanelOpen());
        // A bare tree fills both slots, so their stored blocks are identical.
        EXPECT_EQ (r.p.comparison().getStoredSlotState (0), r.p.comparison().getStoredSlotState (1));

        for (int slot : { 0, 1 })
        {
            const auto stored = juce::AudioProcessor::getXmlFromBinary (r.p.comparison().getStoredSlotState (slot).getData(),
                                                                        (int) r.p.comparison().getStoredSlotState (slot).getSize());
            ASSERT_NE (stored, nullptr);
            EXPECT_FALSE (stored->hasAttribute ("isStateA")) << "slot blocks never keep it";
            EXPECT_EQ (r.p.comparison().getSlotPresetPath (slot), juce::String());
            // The baselines hold Bypass 0 while the live Bypass stays 1, so bit 13 is the only bit
            // set.
            EXPECT_EQ (r.p.comparison().getSlotDirtyMask (slot), 1u << 13);
            const auto baseline = r.p.comparison().getSlotBaselineValues (slot);
            // The baseline is taken from the tree itself: Drive 20 is stored as 0.2 at index 3.
            EXPECT_FLOAT_EQ (baseline[3], 0.2f);
            EXPECT_EQ (baseline[13], 0.0f);
        }
    }

    // Full form without STATE_B: B is a copy of A, key and baseline included.
    {
        Restored r;
        // Only A is given, with a path and a baseline whose index 3 is 0.5. The checks below show
        // that B inherits all three.
        restoreState (r.p, StateElement().attribute ("presetAPath", "User/X").slot ("STATE_A", treeA)
                               .child ("BASELINE_A", base64Of (goodBaseline (0.5f))).blob());
        EXPECT_EQ (r.p.comparison().getStoredSlotState (0), r.p.comparison().getStoredSlotState (1));
        EXPECT_EQ (r.p.comparison().getSlotPresetPath (1), "User/X");
        EXPECT_EQ (r.p.comparison().getSlotBaselineSnapshot (1), r.p.comparison().getSlotBaselineSnapshot (0));
        EXPECT_EQ (r.p.comparison().getSlotBaselineValues (1)[3], 0.5f);
    }

    // "isStateA" 0 picks B when B is valid, else A.
    {
        Restored r;
        restoreState (r.p, StateElement().attribute ("isStateA", "0").slot ("STATE_A", treeA).slot ("STATE_B", treeB).blob());
        EXPECT_FALSE (r.p.comparison().activeSlot() == 0);
        EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 40.0f);
        EXPECT_FLOAT_EQ (r.slotValue (0, "Drive"), 20.0f);
    }
    {
        Restored r;
        // B's Drive "abc" makes B invalid, so A is used even though isStateA asks for B, and B
        // becomes a copy of A.
        restoreState (r.p, StateElement().attribute ("isStateA", "0").slot ("STATE_A", treeA)
                               .slot ("STATE_B", slotTreeText ({ { "Drive", "abc" } })).blob());
        EXPECT_TRUE (r.p.comparison().activeSlot() == 0);
        EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 20.0f);
        EXPECT_FLOAT_EQ (r.slotValue (1, "Drive"), 20.0f);
    }

    // A saved mark is never taken as it stands: the mark is measured from the slot's values
    // against its baseline, whatever "dirtyA" and "dirtyMaskA" say.
    TrackedValues ownValues {};
    {
        Restored r;
        restoreState (r.p, StateElement().slot ("STATE_A", treeA).blob());
        ownValues = r.p.comparison().getSlotBaselineValues (0);
    }
    auto ceilingMoved = ownValues;
    // Index 1 is Ceiling. Moving it to 0.25 makes the recomputed mark exactly 1u << 1, whatever
    // the saved mark claims.
    ceilingMoved[1] = 0.25f;
    const auto own = makeBaselineSnapshotFromValues (ownValues.data(), (int) ownValues.size());
    const auto moved = makeBaselineSnapshotFromValues (ceilingMoved.data(), (int) ceilingMoved.size());

    // The fields are case name, baseline snapshot or null, dirtyA text, dirtyMaskA text or null,
    // and expected mask. For example, the stored mask "24" claims bits 3 and 4 (8 + 16), yet
    // against the clean baseline the result is 0.
    const std::tuple<const char*, const juce::MemoryBlock*, const char*, const char*, juce::uint32> dirtyCases[] = {
        { "clean values, dirty without mask", &own, "1", nullptr, 0u },
        { "clean values, a stored mask", &own, "0", "24", 0u },
        { "Ceiling moved, saved as clean", &moved, "0", "0", 1u << 1 },
        { "Ceiling moved, a stored mask naming others", &moved, "1", "  +9x", 1u << 1 },
        { "no baseline: the slot's own values", nullptr, "1", "5", 0u },
    };

    for (const auto& [name, baseline, dirty, mask, expected] : dirtyCases)
    {
        Restored r;
        StateElement element;
        element.attribute ("dirtyA", dirty).slot ("STATE_A", treeA);

        // The attribute is left out for null, so the case without a mask tests an absent
        // attribute, not an empty one.
        if (mask != nullptr)
            element.attribute ("dirtyMaskA", mask);

        if (baseline != nullptr)
            element.child ("BASELINE_A", base64Of (*baseline));

        restoreState (r.p, element.blob());
        EXPECT_EQ (r.p.comparison().getSlotDirtyMask (0), expected) << name;
        EXPECT_EQ (r.p.comparison().isSlotDirty (0), expected != 0) << name;
        // No STATE_B is given, so B is a copy of A and carries the same recomputed mark.
        EXPECT_EQ (r.p.comparison().getSlotDirtyMask (1), expected) << name << ": B, a copy of A";
    }

    // A baseline that fails the strict reader falls back to the slot's own values.
    {
        Restored r;
        // An eight-byte block that the strict baseline reader refuses. dirtyA "1" is also ignored,
        // because the fallback baseline equals the slot's values.
        restoreState (r.p, StateElement().attribute ("dirtyA", "1").slot ("STATE_A", treeA)
                               .child ("BASELINE_A", base64Of (juce::MemoryBlock ("1BVK\x01\x00\x00\x00", 8))).blob());
        EXPECT_EQ (r.p.comparison().getSlotDirtyMask (0), 0u);
        EXPECT_FLOAT_EQ (r.p.comparison().getSlotBaselineValues (0)[3], 0.2f);
        // The fallback is still a full snapshot of kBaselineSnapshotBytes, not the refused block.
        EXPECT_EQ (r.p.comparison().getSlotBaselineSnapshot (0).getSize(), kBaselineSnapshotBytes);
    }

    // The path attribute wins over the key; keys are stored as written.
    {
        Restored r;
        restoreState (r.p, StateElement().attribute ("presetAPath", "\\User\\Odd.KOV").attribute ("presetKeyA", "User/Other")
                               .attribute ("presetKeyB", "User/KeyOnly").slot ("STATE_A", treeA).slot ("STATE_B", treeB).blob());
        // A has both a path and a key, and the path wins, backslashes and all. B has only a key,
        // which is then used as its path.
        EXPECT_EQ (r.p.comparison().getSlotPresetPath (0), "\\User\\Odd.KOV");
        EXPECT_EQ (r.p.comparison().getSlotPresetPath (1), "User/KeyOnly");
    }

    // A legacy "Clipper" entry is accepted and dropped, not migrated.
    {
        Restored r;
        // Clipper is an unknown id here that does not make the tree invalid, unlike Volume below.
        // SafeLimiterMode 2 is applied as given.
        restoreState (r.p, StateElement().slot ("STATE_A", slotTreeText ({ { "Drive", "20" }, { "Clipper", "0" }, { "SafeLimiterMode", "2" } })).blob());
        EXPECT_TRUE (r.p.comparison().wasHostStateRestored());
        EXPECT_EQ (r.harness.plainValue ("SafeLimiterMode"), 2.0f);
        EXPECT_TRUE (std::isnan (r.slotValue (0, "Clipper")));
    }

    // Invalid slot trees: A is replaced by B.
    for (const auto& badTree : { slotTreeText ({ { "Volume", "1" } }), slotTreeText ({ { "", "1" } }),
                                 slotTreeText ({ { "Drive", "abc" } }), slotTreeText ({ { "Drive", "1e999" } }),
                                 slotTreeText ({ { "Drive", "1" }, { "Drive", "2" } }),
                                 juce::String ("<trovanelloparams><PARAM id=\"Drive\" value=\"1\"/></trovanelloparams>") })
    {
        // The bad trees are an unknown id, an empty id, a non-number, a value out of float range,
        // a repeated id and a lower-case slot root. Each one invalidates A, so B's Drive 40 fills
        // both the slot and the live state.
        Restored r;
        restoreState (r.p, StateElement().slot ("STATE_A", badTree).slot ("STATE_B", treeB).blob());
        EXPECT_FLOAT_EQ (r.slotValue (0, "Drive"), 40.0f) << badTree;
        EXPECT_FALSE (r.p.comparison().activeSlot() == 0) << "the requested A is invalid, so B is active: " << badTree;
        EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 40.0f) << badTree;
    }

    // The root's letter case does not matter for the full form.
    {
        Restored r;
        // Upper-case state root and mixed-case child names. Matching is case-insensitive at this
        // level, unlike the slot tree's root above.
        juce::XmlElement root ("TROVANELLOSTATE");
        root.setAttribute ("isStateA", 0);
        root.createNewChildElement ("state_a")->addTextElement (base64Of (binaryXml (treeA)));
        root.createNewChildElement ("State_B")->addTextElement (base64Of (binaryXml (treeB)));
        restoreState (r.p, binaryXml (root));
        EXPECT_FALSE (r.p.comparison().activeSlot() == 0);
        EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 40.0f);
    }

    // Missing editor flags and bypass take their defaults; the bypass default is the live one.
    {
        // The flags and Bypass are set away from their defaults first, so the checks can tell a
        // default from an untouched value.
        Restored r;
        r.p.setUiAdvPanelOpen (true);
        r.p.setUiShortcutsEnabled (false);
        r.harness.setParameter ("Bypass", 1.0f);
        restoreState (r.p, StateElement().slot ("STATE_A", treeA).blob());
        EXPECT_FALSE (r.p.getUiAdvPanelOpen());
        EXPECT_TRUE (r.p.getUiShortcutsEnabled());
        // The missing Bypass keeps the live value of 1.
        EXPECT_EQ (r.harness.plainValue ("Bypass"), 1.0f);
    }
}

// A restore applies the saved "Bypass": the host and the audio side hear of it once when it
// changes, and not at all when the saved value is the one already live.
TEST (StateBlob, RestoringBypassTellsOfItOnlyWhenItChanges)
{
    // All four combinations of saved and live Bypass. Drive 12 is saved as well, to show the rest
    // of the state restores in every combination.
    for (const bool saved : { true, false })
        for (const bool live : { true, false })
        {
            const auto what = juce::String ("saved ") + (saved ? "on" : "off") + ", live " + (live ? "on" : "off");
            ProcessorHarness source;
            source.setParameter ("Drive", 12.0f);
            source.setParameter ("Bypass", saved ? 1.0f : 0.0f);
            const auto blob = saveState (*source);

            Restored r;
            r.harness.setParameter ("Bypass", live ? 1.0f : 0.0f);
            HostNotifications host;
            BypassListener audioSide (r.p.valueTreeState);
            // The host listener is attached only around the restore, so the setup's own Bypass
            // write is not counted.
            r.p.addListener (&host);
            restoreState (r.p, blob);
            r.p.removeListener (&host);

            // One notification when the values differ, none when they match. For example, saved on
            // and live off expects 1, while both on expects 0.
            const auto expected = saved == live ? 0 : 1;
            EXPECT_EQ (host.parameterChanges[r.p.valueTreeState.getParameter ("Bypass")->getParameterIndex()], expected) << what;
            EXPECT_EQ (audioSide.changes.load(), expected) << what;
            EXPECT_EQ (r.harness.plainValue ("Bypass"), saved ? 1.0f : 0.0f) << what;
            EXPECT_FLOAT_EQ (r.harness.plainValue ("Drive"), 12.0f) << what;
        }
}

TEST (StateBlob, HostileBlobsChangeNothing)
{
    // A real saved blob whose bytes the truncated, header, length and flipped-byte rows start
    // from.
    ProcessorHarness reference;
    reference.setParameter ("Drive", 25.0f);
    const auto real = saveState (*reference);
    const auto treeB = slotTreeText ({ { "Drive", "40" } });

    // Each row is a name and a blob that the restore must refuse. The random row uses the fixed
    // seed 7, so every run feeds the same 4096 bytes.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> rows {
        { "empty", {} },
        { "random bytes", [] { std::mt19937 rng (7); juce::MemoryBlock b (4096); for (size_t i = 0; i < b.getSize(); ++i) b[i] = (char) rng(); return b; }() },
        { "truncated", juce::MemoryBlock (real.getData(), real.getSize() / 2) },
        { "header only", juce::MemoryBlock (real.getData(), 8) },
        { "length beyond data", [&] { auto b = real; b[4] = (char) 0xff; b[5] = (char) 0xff; b[6] = (char) 0x7f; return b; }() },
        { "length 4 GiB", [&] { auto b = real; b[4] = b[5] = b[6] = b[7] = (char) 0xff; return b; }() },
        { "other root", binaryXml ("<Other isStateA=\"1\"/>") },
        { "doctype", binaryXml (juce::String ("<TrovanelloState/>")).isEmpty() ? juce::MemoryBlock() : [] {
              const juce::String text ("<!DOCTYPE TrovanelloState SYSTEM \"/etc/passwd\"><TrovanelloState/>");
              // Framed by hand as an int, the text's UTF-8 length, the text and a zero byte, so
              // the DOCTYPE stays in the bytes that reach the reader.
              juce::MemoryOutputStream out;
              out.writeInt (0x21324356);
              out.writeInt ((int) text.getNumBytesAsUTF8());
              out << text;
              out.writeByte (0);
              return out.getMemoryBlock(); }() },
        { "entity", [] {
              // One entity defined through six references to another, then used in an attribute.
              const juce::String text ("<!DOCTYPE t [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><TrovanelloState x=\"&b;\"/>");
              juce::MemoryOutputStream out;
              out.writeInt (0x21324356);
              out.writeInt ((int) text.getNumBytesAsUTF8());
              out << text;
              out.writeByte (0);
              return out.getMemoryBlock(); }() },
    };

    // Slot and baseline texts whose part before the dot is negative, huge, above the int range,
    // missing or not a number, plus the empty text. Each text goes once into a lone STATE_A, and
    // once into both STATE_A and BASELINE_A.
    for (const auto* prefix : { "-1.AAAA", "4294967295.", "2000000000.", "99999999999999999999.AA", ".AAAA", "x.AAAA", "" })
    {
        rows.push_back ({ juce::String ("STATE_A ") + prefix, StateElement().child ("STATE_A", prefix).blob() });
        rows.push_back ({ juce::String ("BASELINE_A ") + prefix + " without a valid slot",
                          StateElement().child ("STATE_A", prefix).child ("BASELINE_A", prefix).blob() });
    }

    rows.push_back ({ "slot tree with base64 attribute",
                      StateElement().slot ("STATE_A", "<TROVANELLOParams base64:v=\"2000000000.AAAA\"><PARAM id=\"Drive\" value=\"1\"/></TROVANELLOParams>").blob() });
    rows.push_back ({ "PARAM with base64 attribute",
                      StateElement().slot ("STATE_A", "<TROVANELLOParams><PARAM id=\"Drive\" value=\"1\" base64:x=\"-1.AAAA\"/></TROVANELLOParams>").blob() });
    rows.push_back ({ "bare tree with base64 attribute",
                      binaryXml ("<TROVANELLOParams base64:v=\"-1.AAAA\"><PARAM id=\"Drive\" value=\"1\"/></TROVANELLOParams>") });
    // The same hand framing, applied to a slot block, then base64-encoded so the DOCTYPE sits one
    // level down, inside STATE_A.
    rows.push_back ({ "slot block with a DOCTYPE", StateElement().child ("STATE_A", [] {
                          const juce::String text ("<!DOCTYPE x SYSTEM \"/dev/zero\"><TROVANELLOParams/>");
                          juce::MemoryOutputStream out;
                          out.writeInt (0x21324356);
                          out.writeInt ((int) text.getNumBytesAsUTF8());
                          out << text;
                          out.writeByte (0);
                          return out.getMemoryBlock().toBase64Encoding(); }()).blob() });

    // Within the size cap, but the framework's parser would take minutes over the attribute names
    // and seconds over the references.
    {
        // The slot is valid, so a refusal in these two rows can only come from the root's
        // attribute text.
        const auto validSlot = base64Of (binaryXml (treeB));
        std::string names, references ("note=\"");

        // Attributes named a0, a1, a2 and so on with empty values are added until the text is
        // within 1024 bytes of kMaxUntrustedStateTextBytes, which keeps it under the size cap.
        for (int i = 0; names.size() < kMaxUntrustedStateTextBytes - 1024; ++i)
            names += "a" + std::to_string (i) + "=\"\" ";

        // Each "&amp;" is five bytes, so the value holds roughly a fifth of the cap in references.
        while (references.size() < kMaxUntrustedStateTextBytes - 1024)
            references += "&amp;";

        rows.push_back ({ "hundreds of thousands of attribute names", stateWithRootAttributes (names, validSlot) });
        rows.push_back ({ "a million character references", stateWithRootAttributes (references + "\"", validSlot) });
    }

    // Every row gets a fresh harness with Drive 11. A restore that changed anything would show up
    // as a different save.
    for (const auto& [name, blob] : rows)
    {
        ProcessorHarness harness;
        // Limits the address space to 512 << 20 = 536,870,912 bytes while the row is read, so a
        // claimed length such as the 4 GiB row cannot be met by allocation.
        const AddressSpaceCap boundedAllocation (rlim_t (512) << 20);
        harness.setParameter ("Drive", 11.0f);
        const auto before = saveState (*harness);
        EXPECT_NO_THROW (harness->setStateInformation (blob.getData(), (int) blob.getSize())) << name;
        // A refused blob must not count as a host restore, as well as leaving the saved bytes
        // unchanged.
        EXPECT_FALSE (harness->comparison().wasHostStateRestored()) << name;
        EXPECT_EQ (saveState (*harness), before) << name;
    }

    // A valid B with a hostile A: B is used for both.
    {
        ProcessorHarness harness;
        // A is hostile and its baseline text claims two billion bytes, while B is valid. The
        // restore still succeeds, with B's Drive 40 in both slots.
        const auto blob = StateElement().child ("STATE_A", "-1.AAAA").child ("BASELINE_A", "2000000000.")
                              .slot ("STATE_B", treeB).blob();
        harness->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (harness->comparison().wasHostStateRestored());
        EXPECT_FLOAT_EQ (harness.plainValue ("Drive"), 40.0f);
        EXPECT_EQ (harness->comparison().getStoredSlotState (0), harness->comparison().getStoredSlotState (1));
    }

    // One byte flipped at many positions: whatever is refused changes nothing.
    auto harness = std::make_unique<ProcessorHarness>();
    auto before = saveState (**harness);

    // Every third byte is XORed with 0x5a, which flips four of its bits.
    for (size_t position = 0; position < real.getSize(); position += 3)
    {
        auto flipped = real;
        flipped[position] = (char) (flipped[position] ^ 0x5a);
        EXPECT_NO_THROW ((*harness)->setStateInformation (flipped.getData(), (int) flipped.getSize())) << position;

        // Some flips still yield a valid state, for instance inside a value. Such a restore
        // changes the state by design, so a new harness and a new reference save take over for the
        // positions that follow.
        if ((*harness)->comparison().wasHostStateRestored())
        {
            harness = std::make_unique<ProcessorHarness>();
            before = saveState (**harness);
        }
        else
        {
            EXPECT_EQ (saveState (**harness), before) << position;
        }
    }
}

// A build that listed files whose names were not valid UTF-8 wrote their keys as references to no
// character (a lone surrogate, a code point above U+10FFFF). Such a key costs only itself: the
// state restores with both slots' values and marks and the other slot's key. Anywhere else, such
// a reference still refuses the whole state, as does any reference of another form in a key.
TEST (StateBlob, AKeyReferringToNoCharacterCostsOnlyThatKey)
{
    ProcessorHarness source;
    auto& comparison = source->comparison();
    source.setParameter ("Drive", 23.0f);
    comparison.setSlotPresetPath (0, "User/Kept");
    comparison.switchToSlotB();
    source.setParameter ("Drive", 4.0f);
    source.setParameter ("Ceiling", -2.5f);
    comparison.setSlotPresetPath (1, "User/Marker");
    // Waits until the poll has brought the marks in line with the values, so the saved marks are
    // the settled ones.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return marksFollowValues (*source); }));
    // Moving Ceiling in B makes B dirty, so a slot's mark that survives a bad key is visible.
    ASSERT_NE (comparison.getSlotDirtyMask (1), 0u);

    const auto text = binaryXmlBody (saveState (*source));
    // Returns the saved text with every occurrence of from replaced. The search resumes after the
    // inserted text, so a replacement containing from is not replaced again.
    const auto replaced = [&text] (const std::string& from, const std::string& to)
    {
        auto changed = text;
        // Advancing by to.size() skips the text just inserted.
        for (auto at = changed.find (from); at != std::string::npos; at = changed.find (from, at + to.size()))
            changed.replace (at, from.size(), to);
        return binaryText (changed);
    };

    // A lone surrogate in decimal and in hex, a code point above U+10FFFF, a bad reference next to
    // plain text and a valid reference, and a reference to zero. Each one replaces only B's key.
    for (const std::string value : { "User/&#55296;", "User/&#xD800;", "User/&#1114112;", "&#57343;x&#65;", "User/&#0;" })
    {
        ProcessorHarness restored;
        restoreState (*restored, replaced ("User/Marker", value));
        auto& result = restored->comparison();
        ASSERT_TRUE (result.wasHostStateRestored()) << value;
        // B stays active, with its values and mark, even though its key is dropped.
        EXPECT_EQ (result.activeSlot(), 1) << value;
        EXPECT_FLOAT_EQ (restored.plainValue ("Drive"), 4.0f) << value;
        EXPECT_FLOAT_EQ (restored.plainValue ("Ceiling"), -2.5f) << value;
        EXPECT_FLOAT_EQ (valueInBlock (result.getStoredSlotState (0), "Drive"), 23.0f) << value;
        EXPECT_EQ (result.getSlotPresetPath (0), "User/Kept") << value;
        EXPECT_TRUE (result.getSlotPresetPath (1).isEmpty()) << value;

        for (int slot : { 0, 1 })
        {
            EXPECT_EQ (result.getSlotDirtyMask (slot), comparison.getSlotDirtyMask (slot)) << value << " slot " << slot;
            EXPECT_EQ (result.getSlotBaselineSnapshot (slot), comparison.getSlotBaselineSnapshot (slot)) << value << " slot " << slot;
        }
    }

    // The same kind of reference in a non-key attribute or in slot text, and a named entity, a
    // nine-digit number or an empty number in a key, each refuse the whole state.
    const std::pair<const char*, juce::MemoryBlock> refused[] {
        { "in another attribute", replaced ("ProductLine=\"TROVANELLO\"", "ProductLine=\"&#55296;\"") },
        { "in a slot's text", replaced ("<STATE_A>", "<STATE_A>&#55296;") },
        { "an entity in a key", replaced ("User/Marker", "User/&bogus;") },
        { "nine digits in a key", replaced ("User/Marker", "User/&#000055296;") },
        { "no digits in a key", replaced ("User/Marker", "User/&#;") },
    };

    for (const auto& [what, blob] : refused)
    {
        ProcessorHarness harness;
        harness.setParameter ("Drive", 11.0f);
        const auto before = saveState (*harness);
        restoreState (*harness, blob);
        EXPECT_FALSE (harness->comparison().wasHostStateRestored()) << what;
        EXPECT_EQ (saveState (*harness), before) << what;
    }
}

TEST (StateBlob, OverlongMarkupIsRefusedAtOnceAndChangesNothing)
{
    // Fails the run if these rows take longer than 120 seconds, instead of letting a slow parse
    // hang the suite.
    const trovanello::test::HangWatchdog watchdog ("restoring states with overlong markup", std::chrono::seconds (120));
    std::vector<std::pair<std::string, juce::MemoryBlock>> rows;

    // Each tree is tried as a bare tree and, in base64, as the slot A block.
    for (const auto& [name, tree] : treesWithOverlongMarkup())
    {
        rows.push_back ({ name + ", bare tree", binaryText (tree) });
        rows.push_back ({ name + ", slot A block", StateElement().child ("STATE_A", binaryText (tree).toBase64Encoding()).blob() });
    }

    // A valid slot A, so the state-root rows can only be refused for the markup hidden in the
    // root.
    const auto validSlot = "<STATE_A>" + base64Of (binaryXml (slotTreeText ({ { "Drive", "7" } }))).toStdString() + "</STATE_A>";

    for (const auto& [name, state] : withHiddenMarkup ("TrovanelloState", validSlot))
        rows.push_back ({ name + ", state root", binaryText (state) });

    for (const auto& [name, blob] : rows)
    {
        ProcessorHarness harness;
        harness.setParameter ("Drive", 11.0f);
        const auto before = saveState (*harness);
        harness->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FALSE (harness->comparison().wasHostStateRestored()) << name;
        EXPECT_EQ (saveState (*harness), before) << name;
    }
}

// The blob reader and writer see only a comparison state and the editor flags: two comparisons
// on bare parameter states carry a whole A/B setting from one to the other.
TEST (StateBlob, ReaderAndWriterNeedOnlyAComparisonAndTheEditorFlags)
{
    // The members are declared in dependency order: presets uses holder.state, and comparison uses
    // holder.state, presets and reloadPending. Members initialise in declaration order, so
    // reordering them would hand over uninitialised references.
    struct Side
    {
        TemporaryFolder scratch;
        ParameterStateHolder holder;
        PresetManager presets { holder.state, "TROVANELLO", scratch / "Presets" };
        std::atomic<bool> reloadPending { false }, advancedPanelOpen { false }, shortcutsEnabled { true };
        // An empty callback, because no processor needs to hear of changes here.
        ComparisonState comparison { holder.state, presets, reloadPending, [] {} };
        SavedEditorFlags flags { advancedPanelOpen, shortcutsEnabled };
    };

    Side source, target;
    // Both sides start from captured initial states, so the source's later edits are measured
    // against a baseline.
    source.comparison.captureInitialState();
    target.comparison.captureInitialState();

    source.holder.setPlain ("Drive", 33.0f);
    source.comparison.setSlotPresetPath (0, "Factory/Kick Clip");
    source.comparison.switchToSlotB();
    source.holder.setPlain ("Ceiling", -6.0f);
    source.holder.setPlain ("Bypass", 1.0f);
    // The parameter edits are made directly on the holder, so the comparison is asked to refresh
    // before the mark is recomputed.
    source.comparison.requestStateRefresh();
    source.comparison.recomputeActiveSlotDirtyMask();   // the processor's poll, without a processor
    // Bit 1 is Ceiling, which was moved in B. The assertion proves the mark is set before it is
    // carried across.
    ASSERT_NE (source.comparison.getSlotDirtyMask (1) & (1u << 1), 0u);
    source.advancedPanelOpen = true;
    source.shortcutsEnabled = false;

    juce::MemoryBlock blob;
    writeStateBlob (source.comparison, source.flags, blob);
    // Reads into the target's own comparison and flags. No processor is involved on either side.
    readStateBlob (blob.getData(), (int) blob.getSize(), target.comparison, target.flags);

    EXPECT_TRUE (target.comparison.wasHostStateRestored());
    // The reader sets reloadPending, the flag the target's comparison was built with.
    EXPECT_TRUE (target.reloadPending.load());
    EXPECT_EQ (target.comparison.activeSlot(), 1);
    EXPECT_EQ (target.comparison.getSlotPresetPath (0), "Factory/Kick Clip");
    EXPECT_EQ (target.comparison.getSlotDirtyMask (1), source.comparison.getSlotDirtyMask (1));
    EXPECT_FLOAT_EQ (target.holder.plain ("Ceiling"), -6.0f);
    EXPECT_EQ (target.holder.plain ("Bypass"), 1.0f);
    EXPECT_FLOAT_EQ (valueInBlock (target.comparison.getStoredSlotState (0), "Drive"), 33.0f);
    EXPECT_TRUE (target.advancedPanelOpen.load());
    EXPECT_FALSE (target.shortcutsEnabled.load());

    juce::MemoryBlock again;
    writeStateBlob (target.comparison, target.flags, again);
    // Writing the restored target must give the source's blob byte for byte, which is the same
    // stability the processor round trip shows.
    EXPECT_EQ (again, blob) << "the restored comparison writes the very same bytes";
}
