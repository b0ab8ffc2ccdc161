#pragma once
// What the widget tests share: a shown window with its port, and a worker thread that always
// ends, also when an assertion fails while it waits on the window.

#include <QApplication>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window.h"

// A window as start-up leaves it: shown and active, with its port.
struct ShownWindow {
    ShownWindow()
    {
        window->load();
        window->activateWindow();
        ready = QTest::qWaitForWindowActive(window.get());
    }

    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    QtWindow port{*window};
    bool ready = false;
};

// Runs `body` on its own thread. Its calls into the window are served only while the window's
// thread serves events, so the destructor serves them (closing the window first, which ends a
// completion box) until the body has returned.
class WindowWorker {
public:
    WindowWorker(ShownWindow& shown, std::function<void()> body) : m_shown(shown)
    {
        m_thread = std::thread([this, body = std::move(body)] {
            body();
            m_done = true;
        });
    }
    ~WindowWorker()
    {
        if (!m_done && m_shown.window) {
            m_shown.window->close();
        }
        m_shown.port.waitServing([this] { return m_done.load(); });
        m_thread.join();
    }
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    bool done() const { return m_done; }
    // Serves the window's events until the body has returned.
    void finish()
    {
        m_shown.port.waitServing([this] { return m_done.load(); });
    }

private:
    ShownWindow& m_shown;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
