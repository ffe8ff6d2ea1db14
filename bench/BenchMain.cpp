// Benchmark main: HOME points at a temporary folder (constructing the processor touches the preset
// folders), X errors are tolerated as in the test mains, and a JUCE message manager exists for the
// processor's timers.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "../tests/support/TestEnvironment.h"

int main (int argc, char** argv)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    // One benchmark opens a window, which a process other than an application may open under a
    // bare virtual display only with this.
    trovanello::test::tolerateXErrors();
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
