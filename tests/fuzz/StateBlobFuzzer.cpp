// libFuzzer target: arbitrary bytes as a host's saved state.

#include "support/TestEnvironment.h"
#include "tests/fuzz/FuzzTargets.h"

namespace
{
TrovanelloAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    // Function-local statics are built once, and every input reuses the same processor, so what
    // one input leaves behind carries into the next.
    static juce::ScopedJuceInitialiser_GUI juce;
    static TrovanelloAudioProcessor instance;
    processor = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The trap makes libFuzzer report the input as a crash.
    if (! trovanello::fuzz::restoreArbitraryState (*processor, data, size))
        __builtin_trap();

    return 0;
}
