#pragma once

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

// Tests of several threads end on the progress each has made (blocks played, edits made,
// saves taken), never after a stretch of wall-clock time: on a loaded machine a starved
// thread then makes the test slower, never wrong.
namespace testsupport
{
// ThreadSanitizer makes every round tens of times slower: tests of many rounds take fewer under
// it, so that the run stays short.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif

// Only a hung thread keeps another waiting this long, however loaded the machine.
inline constexpr auto progressTimeout = std::chrono::seconds (120);

// Waits until reached() holds. Gives up (a failed expectation, and false) after
// progressTimeout, so that a hung thread fails the test rather than stalling the run.
template <typename Condition>
bool waitUntil (Condition reached, const char* what = "progress")
{
    // Spins briefly for a thread that is running, then sleeps so that a starved one gets the core.
    constexpr int spins = 10;
    constexpr auto nap = std::chrono::microseconds (50);
    const auto deadline = std::chrono::steady_clock::now() + progressTimeout;
    for (int tries = 0; ! reached(); ++tries)
    {
        if (tries < spins)
        {
            std::this_thread::yield();
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            ADD_FAILURE() << "no " << what << " within " << progressTimeout.count() << " s";
            return false;
        }
        std::this_thread::sleep_for (nap);
    }
    return true;
}

// For a loop that makes progress of its own while it waits for another thread's.
class Deadline
{
public:
    bool passed() const { return std::chrono::steady_clock::now() > end; }

private:
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + progressTimeout;
};

// A count one thread raises and others wait on. Relaxed on purpose: the count orders nothing
// between the threads, so ThreadSanitizer still sees every access they leave unordered.
class ProgressCount
{
public:
    void add (int n = 1) noexcept { count.fetch_add (n, std::memory_order_relaxed); }
    int get() const noexcept { return count.load (std::memory_order_relaxed); }

    bool waitFor (int target, const char* what = "progress") const
    {
        return waitUntil ([this, target] { return get() >= target; }, what);
    }

    bool waitForMore (int n = 1, const char* what = "progress") const { return waitFor (get() + n, what); }

private:
    std::atomic<int> count { 0 };
};

// A thread that runs one round (a block, a save) after another until stopped, counting them.
// It is stopped and joined when it goes, so a failed assertion never leaves it running.
class RoundThread
{
public:
    template <typename Round>
    explicit RoundThread (Round round)
        : thread ([this, round = std::move (round)]() mutable
                  {
                      while (! stopped.load (std::memory_order_relaxed))
                      {
                          round();
                          rounds.add();
                      }
                  })
    {
    }

    ~RoundThread() { stop(); }

    // Returns once the round under way has finished.
    void stop()
    {
        stopped.store (true, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
    }

    int count() const noexcept { return rounds.get(); }
    bool waitFor (int total, const char* what = "rounds") const { return rounds.waitFor (total, what); }
    bool waitForMore (int n = 1, const char* what = "rounds") const { return rounds.waitForMore (n, what); }

private:
    ProgressCount rounds;
    std::atomic<bool> stopped { false };
    std::thread thread;   // last: it starts once the count and the flag exist
};

} // namespace testsupport
