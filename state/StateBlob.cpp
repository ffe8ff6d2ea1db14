#include "processor/PluginProcessor.h"

#include "state/BaselineSnapshot.h"
#include "state/SlotTrees.h"
#include "state/UntrustedXml.h"

#include <new>

namespace
{
const juce::String stateTag ("TrovanelloState");
const juce::String parameterStateType ("TROVANELLOParams");

// The leading decimal integer of a text: white space skipped, optional sign, 0 without digits.
// Wraps instead of overflowing on absurdly long numbers.
juce::uint32 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::uint32 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + (juce::uint32) (*p - '0');

    return negative ? 0u - value : value;
}

struct SlotRestoreRecord
{
    juce::MemoryBlock stateBlock, baselineBlock;
    juce::ValueTree tree;
    juce::String key;
    juce::uint32 mask = 0;
    bool valid = false;
};

bool liveBypassOn (juce::AudioProcessorValueTreeState& state)
{
    auto* bypass = state.getRawParameterValue ("Bypass");
    return bypass != nullptr && bypass->load() > 0.5f;
}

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

        if (child == nullptr || ! decodeUntrustedBase64 (child->getAllSubText(), record.stateBlock))
            return;

        decoded = decodeUntrustedBinaryXml (record.stateBlock.getData(), record.stateBlock.getSize());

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

    if (! writeTreeToBlock (tree, record.stateBlock))
        return;

    record.tree = tree;
    record.valid = true;

    if (fullForm)
        record.key = root.hasAttribute ("preset" + letter + "Path") ? root.getStringAttribute ("preset" + letter + "Path")
                                                                     : root.getStringAttribute ("presetKey" + letter);

    // Baseline from the slot's own values, unless the saved snapshot reads strictly.
    TrackedValues values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = state.getParameter (TrackedParameterIds[i]);
        const auto entry = tree.getChildWithProperty ("id", TrackedParameterIds[i]);

        if (parameter != nullptr && entry.isValid())
        {
            const auto& range = parameter->getNormalisableRange();
            values[i] = range.convertTo0to1 (range.snapToLegalValue ((float) (double) entry["value"]));
        }
    }

    auto baselineAccepted = false;

    if (fullForm)
    {
        if (auto* child = findChildIgnoringCase (root, "BASELINE_" + letter))
        {
            juce::MemoryBlock saved;
            auto parsed = values;

            if (decodeUntrustedBase64 (child->getAllSubText(), saved) && parseBaselineSnapshot (saved, parsed))
            {
                values = parsed;
                baselineAccepted = true;
            }
        }
    }

    record.baselineBlock = makeBaselineSnapshotFromValues (values.data(), (int) values.size());

    if (baselineAccepted)
    {
        const auto dirty = root.getBoolAttribute ("dirty" + letter, false);
        record.mask = root.hasAttribute ("dirtyMask" + letter) ? leadingInteger (root.getStringAttribute ("dirtyMask" + letter))
                                                               : (dirty ? 1u : 0u);
    }
}
} // namespace

void TrovanelloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    juce::XmlElement root (stateTag);
    root.setAttribute ("PluginStateVersion", 3);
    root.setAttribute ("ProductLine", "TROVANELLO");
    root.setAttribute ("isStateA", isStateA.load() ? 1 : 0);
    root.setAttribute ("globalBypassOn", liveBypassOn (valueTreeState) ? 1 : 0);
    root.setAttribute ("uiAdvPanelOpen", uiAdvPanelOpen.load() ? 1 : 0);
    root.setAttribute ("uiShortcutsEnabled", uiShortcutsEnabled.load() ? 1 : 0);

    juce::String keyA, keyB;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        keyA = slotPresetPath[0];
        keyB = slotPresetPath[1];
    }

    root.setAttribute ("presetAPath", keyA);
    root.setAttribute ("presetBPath", keyB);
    root.setAttribute ("presetKeyA", keyA);
    root.setAttribute ("presetKeyB", keyB);
    root.setAttribute ("dirtyA", slotDirty[0].load() ? 1 : 0);
    root.setAttribute ("dirtyB", slotDirty[1].load() ? 1 : 0);
    root.setAttribute ("dirtyMaskA", (int) slotDirtyMask[0].load());
    root.setAttribute ("dirtyMaskB", (int) slotDirtyMask[1].load());

    juce::MemoryBlock blockA, blockB;
    {
        // The saved active slot holds the values of this moment.
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        captureLiveState (slotState[(size_t) activeSlot()]);
        blockA = slotState[0];
        blockB = slotState[1];
    }

    root.createNewChildElement ("STATE_A")->addTextElement (blockA.toBase64Encoding());
    root.createNewChildElement ("STATE_B")->addTextElement (blockB.toBase64Encoding());

    juce::MemoryBlock baselineA, baselineB;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        baselineA = slotBaseline[0];
        baselineB = slotBaseline[1];
    }

    root.createNewChildElement ("BASELINE_A")->addTextElement (baselineA.toBase64Encoding());
    root.createNewChildElement ("BASELINE_B")->addTextElement (baselineB.toBase64Encoding());

    copyXmlToBinary (root, destData);
}

void TrovanelloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);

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

        const auto xml = decodeUntrustedBinaryXml (data, (size_t) sizeInBytes, kMaxUntrustedStateTextBytes);

        if (xml == nullptr)
            return;

        fullForm = tagNameEqualsIgnoringCase (*xml, stateTag);

        if (! fullForm && ! tagNameEqualsIgnoringCase (*xml, parameterStateType))
            return;

        readSlotRecord (*xml, fullForm, "A", valueTreeState, records[0]);
        readSlotRecord (*xml, fullForm, "B", valueTreeState, records[1]);

        if (! records[0].valid && ! records[1].valid)
            return;

        const auto requestedA = ! fullForm || xml->getBoolAttribute ("isStateA", true);
        activeIsA = requestedA ? records[0].valid : ! records[1].valid;

        for (int s = 0; s < 2; ++s)
            if (! records[s].valid)
                records[s] = records[1 - s];

        const auto live = liveBypassOn (valueTreeState);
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

    stateReloadPending.store (true);
    hostStateRestored.store (true);
    startEditHold (300);

    juce::MemoryBlock activeBlock = records[activeIsA ? 0 : 1].stateBlock;
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        slotState[0].swapWith (records[0].stateBlock);
        slotState[1].swapWith (records[1].stateBlock);
    }

    isStateA.exchange (activeIsA);

    if (fullForm)
    {
        uiAdvPanelOpen.store (advancedPanelOpen);
        uiShortcutsEnabled.store (shortcutsEnabled);
    }

    applySlotState (activeBlock);

    if (auto* bypass = valueTreeState.getParameter ("Bypass"))
        bypass->setValueNotifyingHost (globalBypass ? 1.0f : 0.0f);

    for (int s = 0; s < 2; ++s)
    {
        setSlotPresetPath (s, records[s].key);
        setSlotBaselineSnapshot (s, records[s].baselineBlock);
        setSlotDirtyMask (s, records[s].mask);
    }

    slotsCaptured.store (true);
    clearEditHold();
    signalStateChange();
}
