#pragma once
// SIGTERM, SIGINT and SIGHUP (a session logging out, a terminal closed, kill) heard by the window's
// event loop instead of ending the process where it stands.
//
// The handler only writes the signal's number into a pipe; a QSocketNotifier on the pipe's other
// end emits received() on the thread that made the object, so all the work of a stop runs there as
// for any other event. Signals that come together are told once. The first object installs the
// handler and makes the pipe, and both stay until the process ends: a signal that comes after the
// object has gone (while the shutdown still runs, after the entry has returned) finds the handler
// and is dropped, never the default action that would end the process by the signal. One object at
// a time.

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
  public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe could not be made: the signals then keep their former dispositions.
    [[nodiscard]] bool listening() const { return m_notifier != nullptr; }

  signals:
    void received(int signalNumber);

  private:
    void drain();

    static constexpr std::array SIGNALS{SIGTERM, SIGINT, SIGHUP};
    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
