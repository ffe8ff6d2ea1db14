#pragma once

// Ends the test process with a failure when a scope or a test does not finish in time, so that a
// hang in the code under test fails the run at once instead of stalling it until the runner gives
// up. Ending the process also frees the shared display lock a window test holds (the lock file is
// closed on exec, so no child keeps it), and the other window tests go on.

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace trovanello::test
{
[[noreturn]] inline void endHungProcess (const std::string& what, long long seconds)
{
    std::fprintf (stderr, "HANG: %s did not finish within %lld s\n", what.c_str(), seconds);
    std::fflush (stderr);
    removeTemporaryHome();
    std::_Exit (EXIT_FAILURE);
}

// For one scope: meant for inputs that once made the plug-in loop forever; the limit is far above
// their real cost, so only a hang ever reaches it.
class HangWatchdog
{
public:
    HangWatchdog (std::string whatRuns, std::chrono::seconds limit)
        : what (std::move (whatRuns)),
          watcher ([this, limit]
          {
              std::unique_lock<std::mutex> lock (mutex);

              if (! finishedSignal.wait_for (lock, limit, [this] { return finished; }))
                  endHungProcess (what, (long long) limit.count());
          })
    {
    }

    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        finishedSignal.notify_one();
        watcher.join();
    }

    HangWatchdog (const HangWatchdog&) = delete;
    HangWatchdog& operator= (const HangWatchdog&) = delete;

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread watcher;   // last: starts once the members it reads exist
};

// For every test of a run (installed by the test main): each test gets `limit`, counted from its
// start and again from the moment it holds the display lock (the wait for the lock is the other
// tests' time). Far above the slowest test on a busy two-core machine, and well inside the
// runner's own per-test timeout, so a hung test fails naming itself.
class TestHangWatchdog : public ::testing::EmptyTestEventListener
{
public:
    explicit TestHangWatchdog (std::chrono::seconds perTestLimit)
        : limit (perTestLimit),
          watcher ([this]
          {
              std::unique_lock<std::mutex> lock (mutex);

              while (! stopping)
              {
                  if (! armed)
                  {
                      changed.wait (lock);
                      continue;
                  }

                  if (changed.wait_until (lock, deadline) == std::cv_status::timeout && armed && ! stopping
                      && std::chrono::steady_clock::now() >= deadline)
                      endHungProcess (testName, (long long) limit.count());
              }
          })
    {
        current() = this;
    }

    ~TestHangWatchdog() override
    {
        current() = nullptr;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        changed.notify_one();
        watcher.join();
    }

    void OnTestStart (const ::testing::TestInfo& info) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        testName = std::string (info.test_suite_name()) + "." + info.name();
        armed = true;
        deadline = std::chrono::steady_clock::now() + limit;
        changed.notify_one();
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = false;
        changed.notify_one();
    }

    // The running test's time starts again (it has just got the display lock).
    static void restartCurrentTest()
    {
        if (auto* watchdog = current())
        {
            const std::lock_guard<std::mutex> lock (watchdog->mutex);
            watchdog->deadline = std::chrono::steady_clock::now() + watchdog->limit;
            watchdog->changed.notify_one();
        }
    }

    // The per-test limit: TROVANELLO_TEST_HANG_SECONDS when set to a positive number, else 150 s.
    static std::chrono::seconds limitFromEnvironment()
    {
        if (const auto* text = std::getenv ("TROVANELLO_TEST_HANG_SECONDS"))
            if (const auto seconds = std::atoi (text); seconds > 0)
                return std::chrono::seconds (seconds);

        return std::chrono::seconds (150);
    }

    TestHangWatchdog (const TestHangWatchdog&) = delete;
    TestHangWatchdog& operator= (const TestHangWatchdog&) = delete;

private:
    static TestHangWatchdog*& current()
    {
        static TestHangWatchdog* installed = nullptr;
        return installed;
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    std::string testName;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false, stopping = false;
    std::thread watcher;   // last: starts once the members it reads exist
};
} // namespace trovanello::test
