#pragma once

// Ends the test process with a failure when a scope does not finish in time, so that a hang in
// the code under test fails the run at once instead of stalling it until the runner gives up.
// Meant for inputs that once made the plug-in loop forever; the limit is far above their real
// cost, so only a hang ever reaches it.

#include "support/TestEnvironment.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace trovanello::test
{
class HangWatchdog
{
public:
    HangWatchdog (std::string whatRuns, std::chrono::seconds limit)
        : what (std::move (whatRuns)),
          watcher ([this, limit]
          {
              std::unique_lock<std::mutex> lock (mutex);

              if (! finishedSignal.wait_for (lock, limit, [this] { return finished; }))
              {
                  std::fprintf (stderr, "HANG: %s did not finish within %lld s\n", what.c_str(), (long long) limit.count());
                  std::fflush (stderr);
                  removeTemporaryHome();
                  std::_Exit (EXIT_FAILURE);
              }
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
} // namespace trovanello::test
