#pragma once
// A stop for the transfers that run under it, from any thread.
//
// cancel() marks it cancelled and wakes every waiter registered with it at that moment (a blocking
// transfer waiting on its sockets, or a transfer loop, once for all of its transfers under this
// cancel); a transfer that starts or waits while it is cancelled ends at once (outcome
// Cancelled). rearm() clears the mark for the next run. Every member may be called from any
// thread at any time. The object must outlive every client that was given it (see
// HttpClient_SetCancel) and every transfer running under it.

#include <atomic>
#include <mutex>

using CURLM = void;

class TransferCancelWatch;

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
    TransferCancelWatch* m_watches = nullptr; // the registered waiters; guarded by m_mutex
};

// Registers one waiter with a cancel (none: does nothing) for its lifetime, so that cancel() can
// wake it; registering and leaving take constant time however many are registered. Internal to
// the transfer layer.
class TransferCancelWatch {
  public:
    // Runs on the cancelling thread, under the cancel's lock: it must only signal the waiter.
    using Wake = void (*)(void* waiter);

    TransferCancelWatch(TransferCancel* cancel, Wake wake, void* waiter);
    // Wakes a blocking transfer's curl_multi_poll.
    TransferCancelWatch(TransferCancel* cancel, CURLM* multi);
    ~TransferCancelWatch();
    TransferCancelWatch(const TransferCancelWatch&) = delete;
    TransferCancelWatch& operator=(const TransferCancelWatch&) = delete;

    // Read after registering, so a cancel that comes later also wakes the waiter.
    [[nodiscard]] bool cancelled() const { return m_cancel && m_cancel->isCancelled(); }

  private:
    friend class TransferCancel;

    TransferCancel* m_cancel;
    Wake m_wake;
    void* m_waiter;
    TransferCancelWatch* m_previous = nullptr; // guarded by the cancel's m_mutex
    TransferCancelWatch* m_next = nullptr;     // guarded by the cancel's m_mutex
};
