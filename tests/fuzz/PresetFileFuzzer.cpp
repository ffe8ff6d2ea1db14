// libFuzzer target: arbitrary bytes as a preset file.

#include "support/TestEnvironment.h"
#include "tests/fuzz/FuzzTargets.h"

namespace
{
ParameterStateHolder* holder = nullptr;
juce::File scratchFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    // Kept for the life of the process and never destroyed: libFuzzer leaves through exit(),
    // where static destruction order would tear JUCE down under them.
    new juce::ScopedJuceInitialiser_GUI();
    holder = new ParameterStateHolder();
    scratchFile = juce::File (juce::String (trovanello::test::temporaryHomePath())).getChildFile ("fuzz.kov");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! trovanello::fuzz::loadArbitraryPreset (*holder, scratchFile, data, size))
        __builtin_trap();

    return 0;
}
