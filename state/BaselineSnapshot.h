#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

#include <array>

// The binary record of a slot's baseline: the normalised values of the tracked parameters,
// saved in the plug-in state and carried by the state clipboard.
//
// Little-endian: magic "KVB1" (first character in the most significant byte), version 1
// (16 bit), entry count (16 bit), then per entry the name length (16 bit), the UTF-8 name and
// the normalised value (32-bit float). Written in tracked order, always 211 bytes.

constexpr juce::uint32 kBaselineSnapshotMagic = ((juce::uint32) 'K' << 24) | ((juce::uint32) 'V' << 16)
                                              | ((juce::uint32) 'B' << 8) | (juce::uint32) '1';
constexpr size_t kBaselineSnapshotBytes = 211;

// Index of the ID in tracked order, or -1.
int findTrackedIndex (const juce::String& id);

// A snapshot of the live normalised values; a missing parameter writes 0.
juce::MemoryBlock makeBaselineSnapshot (juce::AudioProcessorValueTreeState& state);

// The normalised values of a parameter tree's entries, in tracked order, as the parameters would
// hold them (snapped to a legal value); 0 for a parameter the tree or the state lacks.
TrackedValues trackedValuesOfTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state);

// A snapshot from a list: entry i takes value i, 0 when the list is shorter, clamped to 0..1.
juce::MemoryBlock makeBaselineSnapshotFromValues (const float* values, int numValues);

// Strict reader for saved states. Entries not in the block keep the caller's values; on
// failure the caller must discard what was written.
bool parseBaselineSnapshot (const juce::MemoryBlock& block, TrackedValues& values);

// Lenient reader used whenever a slot takes a snapshot: zeros first, then whatever reads
// cleanly; bytes left over are ignored.
bool readBaselineSnapshotLeniently (const juce::MemoryBlock& block, TrackedValues& values);
