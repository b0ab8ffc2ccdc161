#include "verify/run/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pool/thread_pool.h"
#include "verify/files/result_file.h"
#include "verify/list/row_store.h"
#include "verify/port/run_view.h"
#include "verify/run/check_task.h"
#include "verify/run/row_feed.h"
#include "verify/run/run_context.h"
#include "verify/run/transfer_checks.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/json.h"

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1);

} // namespace

// The body of one dispatcher thread. Owns the local values that share the document's elements:
// json-c's reference counts are plain integers, so every change to them, the last release at the
// very end included, is made under documentLock (a new run may reset the document meanwhile).
class Dispatcher {
  public:
    Dispatcher(RunContext& context, DispatcherThread& self)
        : m_context(context), m_state(context.state), m_rows(context.rows), m_view(*context.view),
          m_transferChecks(context.transferChecks), m_resultFile(context.resultFile),
          m_resultElsewhere(context.resultBesideProgram
                                ? std::string()
                                : Utf8ToAnsi(context.resultDirectory + RESULT_FILE_NAME)),
          m_pacing(std::chrono::microseconds(context.dispatchPacingMicroseconds)),
          m_feed(context.rowFeed), m_tasksAhead(std::max(context.feedTasksAhead, 1)), m_self(&self),
          m_chosenRows(std::move(self.m_chosenRows)), m_run(context.state.progress.currentRun()),
          m_unsavedBefore(unsavedSoFar())
    {
    }

    void run()
    {
        const bool allPosted = m_feed != nullptr ? postFedRows() : postRows();
        const bool allFinished = allPosted && waitForTasks();
        if (allFinished && takeOwnHandle()) {
            runOnAlone();
            announce();
        }
        releaseLocals();
        m_state.liveDispatchers.fetch_sub(1); // the last use of the context
    }

  private:
    [[nodiscard]] bool stopRequested() const { return m_self->m_stopRequested.load(); }

    // False when a stop request ended the posting.
    bool postRows()
    {
        if (m_chosenRows)
            return postChosenRows();
        // Read once: rows added later are not visited, rows removed later give empty cells.
        const int32_t rowCount = m_rows.itemCount();
        m_state.progress.rowsCounted(m_run, rowCount);
        for (int32_t row = 0; row < rowCount; ++row) {
            if (stopRequested())
                return false;
            postPacedRow(row);
        }
        return true;
    }

    // The rows the run was given, in the list's order; each read as any row is (rowToCheck), so
    // the generation rules hold for them too. False when a stop request ended the posting.
    bool postChosenRows()
    {
        m_state.progress.rowsCounted(m_run, static_cast<int64_t>(m_chosenRows->size()));
        for (const int32_t row : *m_chosenRows) {
            if (stopRequested())
                return false;
            postPacedRow(row);
        }
        return true;
    }

    void postPacedRow(int32_t row)
    {
        postRow(row);
        // A sleep after every row, so the rate never exceeds one row per interval and a stall is
        // never made up for by a burst afterwards.
        if (m_pacing.count() > 0)
            std::this_thread::sleep_for(m_pacing);
    }

    void postRow(int32_t row)
    {
        // The proxy and the list's generation in one read: a task of a row that a clear took away
        // then writes nothing into the rows imported after it.
        RowToCheck read = m_rows.rowToCheck(row);
        postTask(row, read.row.generation, std::move(read.proxy), std::nullopt);
    }

    // False when a stop request ended the posting. A fed row belongs to no list's generation, so
    // its check writes into no row.
    bool postFedRows()
    {
        int64_t fed = 0;
        for (;;) {
            if (!waitForRoomAhead() || stopRequested())
                return false;
            std::optional<FedRow> row = m_feed->next([this] { return stopRequested(); });
            if (!row)
                return !stopRequested();
            m_state.progress.rowsCounted(m_run, ++fed);
            postTask(row->index, NO_GENERATION, std::move(row->proxy), row->known);
        }
    }

    // Until fewer than m_tasksAhead tasks are unfinished; false when a stop request came first.
    bool waitForRoomAhead()
    {
        while (m_state.pendingTasks.load() >= m_tasksAhead) {
            if (stopRequested())
                return false;
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        return true;
    }

    void postTask(int32_t row, uint32_t generation, std::string proxy,
                  const std::optional<KnownFailure>& known)
    {
        m_cell = std::move(proxy);
        int32_t taskIndex = 0;
        {
            std::lock_guard lock(m_state.documentLock);
            (void)JSON_Parse(m_local, "{}");
            JSON_SetMember(m_local, Texts().memberIndex, row);
            JSON_SetMember(m_local, Texts().memberProxy, m_cell);
            JSON_SetMember(m_local, GENERATION_MEMBER, int64_t{generation});
            if (known) {
                JSON_SetMember(m_local, KNOWN_MEMBER, true);
                JSON_SetMember(m_local, KNOWN_OUTCOME_MEMBER, static_cast<int32_t>(known->kind));
                JSON_SetMember(m_local, KNOWN_MILLISECONDS_MEMBER, known->milliseconds);
            }
            taskIndex = m_feed != nullptr ? fedTaskIndex() : appendedTaskIndex();
        }
        if (m_transferChecks != nullptr) {
            // Counted before it begins: its end may come on a loop before this thread goes on.
            m_state.pendingTasks.fetch_add(1);
            m_state.progress.taskPosted(m_run);
            m_transferChecks->begin(m_context, taskIndex);
            return;
        }
        // Counted also when the pool refuses it: a start resets the count, and a run without a
        // pool is meant to wait until it is stopped.
        (void)ThreadPool_PostWorkItem(m_state.pool, CheckProxyTask, taskIndex, 0);
        m_state.pendingTasks.fetch_add(1);
        m_state.progress.taskPosted(m_run);
    }

    // With documentLock held: m_local as a new element at the end.
    int32_t appendedTaskIndex()
    {
        JSON_ArrayAppend(m_state.taskParameters, std::cref(m_local));
        return JSON_ArrayLength(m_state.taskParameters) - 1;
    }

    // With documentLock held: m_local in an element whose task has taken it, so the document of
    // a fed run holds at most m_tasksAhead elements. Fewer than m_tasksAhead tasks are
    // unfinished now, and a task takes its element before it finishes, so one of them is free.
    int32_t fedTaskIndex()
    {
        JSON& document = m_state.taskParameters;
        const int32_t length = JSON_ArrayLength(document);
        if (length < m_tasksAhead) {
            JSON_ArrayAppend(document, std::cref(m_local));
            return JSON_ArrayLength(document) - 1;
        }
        for (int32_t tried = 0; tried < length; ++tried) {
            const int32_t slot = m_nextSlot;
            m_nextSlot = (m_nextSlot + 1) % length;
            if (JSON_ArrayItem(document, slot).value() == nullptr &&
                JSON_ArrayPut(document, slot, std::cref(m_local)))
                return slot;
        }
        return appendedTaskIndex(); // not reached while the bound holds
    }

    // False when a stop request ended the wait.
    bool waitForTasks()
    {
        while (m_state.pendingTasks.load() > 0) {
            if (stopRequested())
                return false;
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        return !stopRequested();
    }

    // False when StopRun has taken the handle first: it is about to join this thread.
    bool takeOwnHandle()
    {
        DispatcherThread* expected = m_self;
        return m_state.dispatcherThread.compare_exchange_strong(expected, nullptr);
    }

    // Nobody can reach this thread any more: let go of its handle and run on detached, counted
    // in liveDispatchers only.
    void runOnAlone()
    {
        m_self->m_thread.detach();
        delete m_self;
        m_self = nullptr;
    }

    // Working proxies that could not be saved, since the program started.
    int32_t unsavedSoFar()
    {
        std::lock_guard lock(m_resultFile.recordLock);
        return m_resultFile.availableCount - m_resultFile.savedCount;
    }

    // The box says "saved" only when every proxy this run found is in the file.
    std::string completionText()
    {
        const int32_t unsaved = unsavedSoFar() - m_unsavedBefore;
        int error = 0;
        {
            std::lock_guard lock(m_resultFile.recordLock);
            error = m_resultFile.lastSaveError;
        }
        return CompletionBoxText(unsaved, unsaved > 0 ? DescribeSaveError(error) : std::string(),
                                 m_resultElsewhere);
    }

    void announce()
    {
        // Before the box: a stop and a new start may come while the box is up.
        m_state.progress.runCompleted(m_run);
        m_view.setPaneText(MESSAGE_PANE, Texts().runComplete);
        // Blocks this thread until the box is closed; the main window stays usable meanwhile.
        m_view.announceCompletion(Texts().tipTitle, completionText());
    }

    void releaseLocals()
    {
        std::lock_guard lock(m_state.documentLock);
        m_local.reset();
    }

    RunContext& m_context;
    RunState& m_state;
    const RowStore& m_rows;
    RunView& m_view;
    TransferChecks* const m_transferChecks; // none: each check is posted to the pool
    ResultFile& m_resultFile;
    // The result file's path for the completion box when it is not beside the program (code
    // page 936); empty when it is.
    const std::string m_resultElsewhere;
    const std::chrono::microseconds m_pacing;
    RowFeed* const m_feed; // none: every row of the list in its order
    const int32_t m_tasksAhead;
    int32_t m_nextSlot = 0; // a fed run's next element to try
    DispatcherThread* m_self;
    const std::optional<std::vector<int32_t>> m_chosenRows; // none: every row of the list
    const uint64_t m_run; // the run this dispatcher serves, in the run's progress
    // Made before the run's first task: every task of an earlier run has ended by then.
    const int32_t m_unsavedBefore;
    JSON m_local;
    std::string m_cell;
};

bool DispatcherThread::Start(RunContext& context)
{
    std::unique_ptr<DispatcherThread> dispatcher = Prepare(context);
    if (!dispatcher)
        return false;
    Launch(context.state, std::move(dispatcher));
    return true;
}

std::unique_ptr<DispatcherThread> DispatcherThread::Prepare(RunContext& context)
{
    RunState& state = context.state;
    std::unique_ptr<DispatcherThread> self(new DispatcherThread());
    // The thread may detach itself, so it must not begin before m_thread has been assigned, nor
    // before its handle is in dispatcherThread.
    self->m_launched = std::make_shared<std::latch>(1);
    state.liveDispatchers.fetch_add(1);
    try {
        self->m_thread = std::thread([&context, raw = self.get(), launched = self->m_launched] {
            launched->wait();
            if (raw->m_stopRequested.load()) {
                context.state.liveDispatchers.fetch_sub(1); // abandoned before its first step
                return;
            }
            Dispatcher(context, *raw).run();
        });
    } catch (const std::system_error&) {
        state.liveDispatchers.fetch_sub(1);
        return nullptr;
    }
    return self;
}

void DispatcherThread::Launch(RunState& state, std::unique_ptr<DispatcherThread> dispatcher)
{
    const std::shared_ptr<std::latch> launched = dispatcher->m_launched;
    state.dispatcherThread.store(dispatcher.release());
    launched->count_down();
}

void DispatcherThread::Abandon(std::unique_ptr<DispatcherThread> dispatcher)
{
    dispatcher->requestStop();
    dispatcher->m_launched->count_down();
    dispatcher->join();
}

void WaitForDispatchers(const RunState& state)
{
    while (state.liveDispatchers.load() > 0)
        std::this_thread::sleep_for(POLL_INTERVAL);
}
