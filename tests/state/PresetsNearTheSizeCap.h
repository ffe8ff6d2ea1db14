#pragma once

// Presets carrying a long attribute of another writer, near the size a preset file may have: the
// file must fit the cap, and so must the parameter tree it completes to when it loads.

#include "state/PresetManager.h"
#include "state/UntrustedXml.h"
#include "support/ReferenceHeavyDocuments.h"

#include <string>

namespace trovanello::test
{
// A compact preset file holding "Drive" and a root attribute of that many characters.
inline std::string presetWithNote (size_t noteLength)
{
    return presetWithRootAttribute (std::string (noteLength, 'n'));
}

// The longest note such a file may carry and still load.
inline size_t longestLoadableNote (juce::AudioProcessorValueTreeState& state)
{
    size_t loads = 0, refused = kMaxUntrustedBlockBytes;

    while (refused - loads > 1)
    {
        const auto middle = loads + (refused - loads) / 2;
        const auto text = presetWithNote (middle);
        (readPresetData (state, text.data(), text.size()).isValid() ? loads : refused) = middle;
    }

    return loads;
}
} // namespace trovanello::test
