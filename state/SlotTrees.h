#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Conversions between parameter trees and the stored blocks of the A/B slots. A slot block is
// the framework's binary XML of the parameter tree without "isStateA" and without "Bypass",
// which is global to the comparison.

void removeParamEntries (juce::ValueTree& tree, const juce::String& id);

// Removes the root's "isStateA" and every "Bypass" entry.
void stripSlotExcludedProperties (juce::ValueTree& tree);

// Replaces the target's entries of the ID by a copy of the source's first one; false (and no
// entry left) when the source has none.
bool replaceParamFromTree (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& id);

// An invalid tree, or one whose block would not read back (see UntrustedXml.h), empties the
// block. True when the block holds data.
bool writeTreeToBlock (const juce::ValueTree& tree, juce::MemoryBlock& block);

// The tree of a stored or pasted block, or an invalid tree when the block does not decode to a
// valid tree of the given type. Decoding refuses hostile input (see UntrustedXml.h).
juce::ValueTree decodeSlotBlock (const juce::MemoryBlock& block, const juce::Identifier& expectedType);
