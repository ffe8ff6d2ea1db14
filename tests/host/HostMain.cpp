// Host-level tests load the built VST3 bundle the way a DAW does.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TestEnvironment.h"

int main (int argc, char** argv)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    trovanello::test::tolerateXErrors();
    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }
    trovanello::test::removeTemporaryHome();
    return result;
}
