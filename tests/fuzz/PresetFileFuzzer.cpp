// libFuzzer target: arbitrary bytes as a preset file, fed from memory.

#include "support/TestEnvironment.h"
#include "tests/fuzz/FuzzTargets.h"

namespace
{
ParameterStateHolder* holder = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    // Kept for the life of the process and never destroyed: libFuzzer leaves through exit(),
    // where static destruction order would tear JUCE down under them.
    new juce::ScopedJuceInitialiser_GUI();
    holder = new ParameterStateHolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! trovanello::fuzz::loadArbitraryPreset (*holder, data, size))
        __builtin_trap();

    return 0;
}
