#pragma once
// SIGTERM, SIGINT and SIGHUP (a session logging out, a terminal closed, kill) heard by the window's
// event loop instead of ending the process where it stands.
//
// The handler only writes the signal's number into a pipe; a QSocketNotifier on the pipe's other
// end emits received() on the thread that made the object, so all the work of a stop runs there as
// for any other event. While the object lives, the three signals are the program's; destruction
// gives each back the disposition it had. One object at a time.

#include <QObject>

#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
  public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe could not be made: the signals then keep their former dispositions.
    [[nodiscard]] bool listening() const { return m_notifier != nullptr; }

  signals:
    void received(int signalNumber);

  private:
    void drain();

    static constexpr std::array SIGNALS{SIGTERM, SIGINT, SIGHUP};
    std::array<int, 2> m_pipe{-1, -1};
    std::array<struct sigaction, SIGNALS.size()> m_former{};
    QSocketNotifier* m_notifier = nullptr;
};
