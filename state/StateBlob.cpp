#include "state/StateBlob.h"

#include "processor/ParameterIds.h"
#include "state/BaselineSnapshot.h"
#include "state/ComparisonState.h"
#include "state/ParameterTreeValidation.h"
#include "state/PresetManager.h"
#include "state/SlotTrees.h"
#include "state/UntrustedXml.h"
#include "state/XmlNames.h"

#include <new>

namespace
{
const juce::String stateTag ("TrovanelloState");

// What we write must read back. The keys are the only texts of the state's own element that come
// from outside; each of their characters becomes at most one reference of at most ten bytes.
static_assert (kMaxPresetKeyLength <= kMaxUntrustedReferencesPerValue);
static_assert (4 * kMaxPresetKeyLength <= kMaxUntrustedReferences);
static_assert (4 * 10 * (size_t) kMaxPresetKeyLength + 2 * (kMaxUntrustedBlockBytes * 4 / 3 + 64) + 64 * 1024
               <= kMaxUntrustedStateTextBytes);

// One slot as read from a blob, before anything is put in place.
struct SlotRestoreRecord
{
    ComparisonState::SavedSlot slot;
    juce::ValueTree tree;
    bool valid = false;
};

// Reads one slot of a saved state into its record; everything that comes from the blob is
// checked before the framework decodes it.
void readSlotRecord (const juce::XmlElement& root, bool fullForm, const juce::String& letter,
                     juce::AudioProcessorValueTreeState& state, SlotRestoreRecord& record)
{
    std::unique_ptr<juce::XmlElement> decoded;
    const juce::XmlElement* source = &root;

    if (fullForm)
    {
        auto* child = findChildIgnoringCase (root, "STATE_" + letter);

        if (child == nullptr || ! decodeUntrustedBase64 (child->getAllSubText(), record.slot.stateBlock))
            return;

        decoded = decodeUntrustedBinaryXml (record.slot.stateBlock.getData(), record.slot.stateBlock.getSize());

        if (decoded == nullptr)
            return;

        source = decoded.get();
    }

    if (! validatePresetTree (*source, state, makeLegacyParameterList()))
        return;

    auto tree = juce::ValueTree::fromXml (*source);

    if (! completeParameterTree (tree, state, { "Bypass" }))
        return;

    stripSlotExcludedProperties (tree);

    if (! writeTreeToBlock (tree, record.slot.stateBlock))
        return;

    record.tree = tree;
    record.valid = true;

    // A key longer than any preset's is dropped, so that the slot keeps its parameters and the
    // state we write next reads back.
    if (fullForm)
        record.slot.key = root.hasAttribute ("preset" + letter + "Path") ? root.getStringAttribute ("preset" + letter + "Path")
                                                                     : root.getStringAttribute ("presetKey" + letter);

    if (record.slot.key.length() > kMaxPresetKeyLength)
        record.slot.key.clear();

    // Baseline from the slot's own values, unless the saved snapshot reads strictly. The saved
    // marks are not read: each slot's mark is measured from its values once they are in place.
    auto values = trackedValuesOfTree (tree, state);

    if (fullForm)
    {
        if (auto* child = findChildIgnoringCase (root, "BASELINE_" + letter))
        {
            juce::MemoryBlock saved;
            auto parsed = values;

            if (decodeUntrustedBase64 (child->getAllSubText(), saved) && parseBaselineSnapshot (saved, parsed))
                values = parsed;
        }
    }

    record.slot.baselineBlock = makeBaselineSnapshotFromValues (values.data(), (int) values.size());
}
} // namespace

void writeStateBlob (ComparisonState& comparison, const SavedEditorFlags& flags, juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (comparison.getStateLock());

    juce::XmlElement root (stateTag);
    root.setAttribute ("PluginStateVersion", 3);
    root.setAttribute ("ProductLine", "TROVANELLO");
    root.setAttribute ("isStateA", comparison.activeSlot() == 0 ? 1 : 0);
    root.setAttribute ("globalBypassOn", comparison.isLiveBypassOn() ? 1 : 0);
    root.setAttribute ("uiAdvPanelOpen", flags.advancedPanelOpen.load() ? 1 : 0);
    root.setAttribute ("uiShortcutsEnabled", flags.shortcutsEnabled.load() ? 1 : 0);

    // A key that would not read back as itself is written empty: written as it stands, it could
    // make the whole state unreadable, and it names no preset anyway.
    const auto writableKey = [&] (int slot)
    {
        auto key = comparison.getSlotPresetPath (slot);
        return isWritablePresetKey (key) ? key : juce::String();
    };

    const auto keyA = writableKey (0);
    const auto keyB = writableKey (1);
    root.setAttribute ("presetAPath", keyA);
    root.setAttribute ("presetBPath", keyB);
    root.setAttribute ("presetKeyA", keyA);
    root.setAttribute ("presetKeyB", keyB);

    // The marks are written for readers that take them as they stand: measured from the very
    // blocks saved beside them, so that they agree even while automation moves the live values.
    const auto blocks = comparison.captureSlotBlocksForSaving();
    const auto maskA = comparison.measureDirtyMaskOfBlock (0, blocks[0]);
    const auto maskB = comparison.measureDirtyMaskOfBlock (1, blocks[1]);
    root.setAttribute ("dirtyA", maskA != 0 ? 1 : 0);
    root.setAttribute ("dirtyB", maskB != 0 ? 1 : 0);
    root.setAttribute ("dirtyMaskA", (int) maskA);
    root.setAttribute ("dirtyMaskB", (int) maskB);

    root.createNewChildElement ("STATE_A")->addTextElement (blocks[0].toBase64Encoding());
    root.createNewChildElement ("STATE_B")->addTextElement (blocks[1].toBase64Encoding());
    root.createNewChildElement ("BASELINE_A")->addTextElement (comparison.getSlotBaselineSnapshot (0).toBase64Encoding());
    root.createNewChildElement ("BASELINE_B")->addTextElement (comparison.getSlotBaselineSnapshot (1).toBase64Encoding());

    juce::AudioProcessor::copyXmlToBinary (root, destData);
}

void readStateBlob (const void* data, int sizeInBytes, ComparisonState& comparison, SavedEditorFlags& flags)
{
    const juce::ScopedLock lock (comparison.getStateLock());
    auto& state = comparison.getParameterState();

    SlotRestoreRecord records[2];
    auto fullForm = false;
    auto activeIsA = true;
    auto globalBypass = false;
    auto advancedPanelOpen = false;
    auto shortcutsEnabled = true;

    // Everything read from the blob is decided before anything changes, so a refusal or an
    // allocation failure leaves the processor exactly as it was.
    try
    {
        if (data == nullptr || sizeInBytes <= 0)
            return;

        // A key holding a reference to no character costs that key only: an earlier writer put
        // such keys there from file names that were not valid UTF-8.
        const auto xml = decodeUntrustedBinaryXml (data, (size_t) sizeInBytes, kMaxUntrustedStateTextBytes,
                                                   { "presetAPath", "presetBPath", "presetKeyA", "presetKeyB" });

        if (xml == nullptr)
            return;

        fullForm = tagNameEqualsIgnoringCase (*xml, stateTag);

        if (! fullForm && ! tagNameEqualsIgnoringCase (*xml, ParameterStateType))
            return;

        readSlotRecord (*xml, fullForm, "A", state, records[0]);
        readSlotRecord (*xml, fullForm, "B", state, records[1]);

        if (! records[0].valid && ! records[1].valid)
            return;

        const auto requestedA = ! fullForm || xml->getBoolAttribute ("isStateA", true);
        activeIsA = requestedA ? records[0].valid : ! records[1].valid;

        for (int s = 0; s < 2; ++s)
            if (! records[s].valid)
                records[s] = records[1 - s];

        const auto live = comparison.isLiveBypassOn();
        globalBypass = fullForm ? xml->getBoolAttribute ("globalBypassOn", live) : live;

        if (fullForm)
        {
            advancedPanelOpen = xml->getBoolAttribute ("uiAdvPanelOpen", false);
            shortcutsEnabled = xml->getBoolAttribute ("uiShortcutsEnabled", true);
        }
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    if (fullForm)
    {
        flags.advancedPanelOpen.store (advancedPanelOpen);
        flags.shortcutsEnabled.store (shortcutsEnabled);
    }

    std::array<ComparisonState::SavedSlot, 2> slots { std::move (records[0].slot), std::move (records[1].slot) };
    comparison.restoreHostState (slots, activeIsA, globalBypass);
}
