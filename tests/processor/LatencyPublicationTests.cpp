// Built twice: in the main test binary and, alone, under ThreadSanitizer (see tools/run-tests.sh).

#include "processor/LatencyPublication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
// Every field of record i is derived from i, so a torn read shows as a mismatch.
LatencyRecord recordFor (std::uint64_t i)
{
    // For i = 2500 this gives {3, 2500, 96909}: 2500 * 7919 = 19797500, and that leaves 96909
    // after removing 197 * 100003. The field that holds i is the changeId, so recordFor
    // (r.changeId) rebuilds the whole record.
    return { i / 1000 + 1, i, (std::int32_t) ((i * 7919u) % 100003u) };
}
} // namespace

TEST (LatencyPublication, ConcurrentReadsSeeOnlyWholeRecords)
{
    LatencyPublication publication;
    publication.write (recordFor (1));

    constexpr std::uint64_t writes = 200000;
    std::atomic<bool> done { false };
    std::uint64_t successfulReads = 0, torn = 0, wentBackwards = 0;

    std::thread audio ([&] {
        for (std::uint64_t i = 2; i <= writes; ++i)
            publication.write (recordFor (i));
        done.store (true);
    });

    std::uint64_t lastSeen = 0;
    while (! done.load())
    {
        LatencyRecord r;
        // A read may fail while the writer is busy; failures are skipped and not counted.
        if (! publication.read (r))
            continue;

        ++successfulReads;
        torn += r != recordFor (r.changeId) ? 1 : 0;
        // Successive successful reads must never see an older change than the one seen before.
        wentBackwards += r.changeId < lastSeen ? 1 : 0;
        lastSeen = r.changeId;
    }
    audio.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_EQ (wentBackwards, 0u);
    EXPECT_GT (successfulReads, 0u);

    LatencyRecord last;
    ASSERT_TRUE (publication.read (last));
    // After the join no write is in flight, so the read must return the final record.
    EXPECT_EQ (last, recordFor (writes));
}

TEST (LatencyPublication, StartsEmptyAndReadsBackWhatWasWritten)
{
    LatencyPublication publication;
    LatencyRecord r;
    ASSERT_TRUE (publication.read (r));
    // A fresh publication reads successfully and returns a value-initialised record.
    EXPECT_EQ (r, LatencyRecord {});

    publication.write ({ 3, 9, 102 });
    ASSERT_TRUE (publication.tryRead (r));
    EXPECT_EQ (r, (LatencyRecord { 3, 9, 102 }));

    publication.clear();
    ASSERT_TRUE (publication.tryRead (r));
    // After clear the changeId reads back as 0.
    EXPECT_EQ (r.changeId, 0u);
}
