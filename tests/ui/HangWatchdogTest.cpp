// The suite's own watchdog: a test that never returns (a message loop kept busy for ever, as a
// livelock does) ends its process with a failure naming the test, well inside the runner's time,
// and leaves the display lock free for the other window tests, even when it started a process
// that lives on.

#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace
{
    constexpr const char* kChildVariable = "TROVANELLO_HANG_WATCHDOG_CHILD";

    std::string lockPathFor (std::string display)
    {
        for (auto& c : display)
            if (! std::isalnum ((unsigned char) c))
                c = '_';
        return "/tmp/trovanello-display-" + display + ".lock";
    }
}

TEST (HangWatchdog, ChildBody)
{
    if (std::getenv (kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only in the child process that HangWatchdog.AHungTestEndsAndFreesTheDisplayLock starts";

    widgettest::ScopedDisplayLock displayLock;

    // A process started while the lock is held outlives this one (its output goes elsewhere, so
    // the parent's read of this process's output ends with this process).
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init (&quiet);
    ::posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t sleeper = 0;
    const char* argv[] = { "sleep", "60", nullptr };
    const auto spawned = ::posix_spawnp (&sleeper, "sleep", &quiet, nullptr, const_cast<char**> (argv), environ);
    ::posix_spawn_file_actions_destroy (&quiet);
    ASSERT_EQ (spawned, 0);
    std::printf ("started %d\n", (int) sleeper);
    std::fflush (stdout);

    for (;;)
        widgettest::pumpMessages (50);
}

TEST (HangWatchdog, AHungTestEndsAndFreesTheDisplayLock)
{
    // A display of its own: its lock is this test's alone.
    const auto display = ":trovanello-watchdog-" + std::to_string ((int) ::getpid());
    const auto path = lockPathFor (display);

    const char* previousDisplay = std::getenv ("DISPLAY");
    const std::string savedDisplay = previousDisplay != nullptr ? previousDisplay : "";
    ::setenv ("DISPLAY", display.c_str(), 1);
    ::setenv ("TROVANELLO_TEST_HANG_SECONDS", "2", 1);
    ::setenv (kChildVariable, "1", 1);

    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_filter=HangWatchdog.ChildBody" });

    ::unsetenv (kChildVariable);
    ::unsetenv ("TROVANELLO_TEST_HANG_SECONDS");
    if (previousDisplay != nullptr)
        ::setenv ("DISPLAY", savedDisplay.c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    EXPECT_NE (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("HANG: HangWatchdog.ChildBody did not finish within 2 s")) << output;

    const auto fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (fd, 0) << path;
    EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0) << "the process the hung test started still holds the display lock";
    ::close (fd);
    ::unlink (path.c_str());

    const auto sleeper = output.fromFirstOccurrenceOf ("started ", false, false).getIntValue();
    if (sleeper > 0)
        ::kill ((pid_t) sleeper, SIGKILL);
}
