#pragma once
// A stop for the transfers that run under it, from any thread.
//
// cancel() marks it cancelled and wakes every transfer that is waiting on its sockets under it at
// that moment; a transfer that starts or waits while it is cancelled ends at once (outcome
// Cancelled). rearm() clears the mark for the next run. Every member may be called from any
// thread at any time. The object must outlive every client that was given it (see
// HttpClient_SetCancel) and every transfer running under it.

#include <atomic>
#include <mutex>
#include <vector>

using CURLM = void;

class TransferCancel {
  public:
    TransferCancel() = default;
    TransferCancel(const TransferCancel&) = delete;
    TransferCancel& operator=(const TransferCancel&) = delete;

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    void rearm();

  private:
    friend class TransferCancelWatch;

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<CURLM*> m_waiting; // the multi handles of running transfers; guarded by m_mutex
};

// Registers one transfer's multi handle with a cancel (none: does nothing) for its lifetime, so
// that cancel() can wake the transfer's wait. Internal to the transfer layer.
class TransferCancelWatch {
  public:
    TransferCancelWatch(TransferCancel* cancel, CURLM* multi);
    ~TransferCancelWatch();
    TransferCancelWatch(const TransferCancelWatch&) = delete;
    TransferCancelWatch& operator=(const TransferCancelWatch&) = delete;

    // Read after registering, so a cancel that comes later also wakes the wait.
    [[nodiscard]] bool cancelled() const { return m_cancel && m_cancel->isCancelled(); }

  private:
    TransferCancel* m_cancel;
    CURLM* m_multi;
};
