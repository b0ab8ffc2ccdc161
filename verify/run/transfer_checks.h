#pragma once
// The checks of a run on a few transfer loops instead of one pool worker each: a check waits for
// its fetches without holding a thread, so a list of many silent or slow proxies costs a few
// threads, not one per check under way. Each check makes the same tries, reaches the same end and
// records it as a worker's check does (check_steps.h); only who waits differs.
//
// A context that has one (RunContext::transferChecks) starts no pool: its dispatcher begins each
// check here instead of posting it, and the run's stop waits for the checks under way here. Each
// check is recorded on a thread of its own beside the loops, where a record may wait for an
// output without holding up the checks under way.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RunContext;
class SerialWorker;
class TransferLoop;

class TransferChecks {
  public:
    // Starts `loops` transfer loops (at least one); valid() is false when one could not start.
    explicit TransferChecks(int32_t loops);
    ~TransferChecks();
    TransferChecks(const TransferChecks&) = delete;
    TransferChecks& operator=(const TransferChecks&) = delete;

    [[nodiscard]] bool valid() const;

    // The dispatcher's thread, for the active context, with the task counted in pendingTasks:
    // as CheckProxyTask does on a worker. A pause holds it at the start; its fetches and its end
    // then run on a loop, and the last step takes the task off pendingTasks.
    void begin(RunContext& context, int32_t taskIndex);

  private:
    TransferLoop& nextLoop();

    // Where each check ends (its row, its record, its count): outlives the loops, whose last
    // checks end there as the loops go.
    std::unique_ptr<SerialWorker> m_ends;
    std::vector<std::unique_ptr<TransferLoop>> m_loops;
    std::atomic<std::size_t> m_turn{0};
};

// How many loops the console program's checks run on: a few, whatever the number of checks at
// once; more would only add threads that wait.
[[nodiscard]] int32_t TransferLoopsForThisMachine();
