// Benchmark main: HOME points at a temporary folder (constructing the processor touches the preset
// folders) and a JUCE message manager exists for the processor's timers.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "../tests/support/TestEnvironment.h"

int main (int argc, char** argv)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        juce::DeletedAtShutdown::deleteAll();
    }
    trovanello::test::removeTemporaryHome();
    return 0;
}
