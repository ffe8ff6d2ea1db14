#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class ComparisonState;

// The plug-in state a host keeps in its project: one "TrovanelloState" element in the
// framework's binary XML form with both comparison slots, their baselines, preset keys and
// dirty marks, the active slot, the global "Bypass" and the two editor flags. Reading also
// accepts a bare parameter tree.

// The editor's flags that travel with the state; the window reads and writes them directly.
struct SavedEditorFlags
{
    std::atomic<bool>& advancedPanelOpen;
    std::atomic<bool>& shortcutsEnabled;
};

void writeStateBlob (ComparisonState& comparison, const SavedEditorFlags& flags, juce::MemoryBlock& destData);

// Anything that is not a state with at least one valid slot is ignored and changes nothing.
void readStateBlob (const void* data, int sizeInBytes, ComparisonState& comparison, SavedEditorFlags& flags);
