// Test main: every test runs with HOME pointed at a fresh temporary folder (presets live under
// $HOME/.config), inside a JUCE message manager, with X errors tolerated under Xvfb, and ends
// with a failure when one test runs far too long.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/HangWatchdog.h"
#include "support/TestEnvironment.h"

#include <memory>

int main (int argc, char** argv)
{
    trovanello::test::pointHomeAtTemporaryFolder();
    trovanello::test::tolerateXErrors();

    testing::InitGoogleTest (&argc, argv);

    // A hung test ends the run naming itself, long before any runner's timeout.
    auto watchdog = std::make_unique<trovanello::test::TestHangWatchdog> (
        trovanello::test::TestHangWatchdog::limitFromEnvironment());
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append (watchdog.get());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }

    listeners.Release (watchdog.get());
    watchdog.reset();

    trovanello::test::removeTemporaryHome();
    return result;
}
