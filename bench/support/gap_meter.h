#pragma once
// How long the window's thread went without serving its events, for the benchmarks that drive
// the real window.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Records the longest interval between two ticks of a 1 ms timer: a tick can only come when the
// window's thread serves its events.
class GapMeter {
  public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopAndGetLongestMilliseconds()
    {
        tick();
        m_timer.stop();
        return static_cast<double>(m_longest) / 1e6;
    }

  private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
