#pragma once
// Answers the window's close prompt No as soon as it shows, and notes when: the moment from which
// a close must end the program. Header only, for the tests and the benchmarks on the real window.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <optional>

#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

class ClosePromptNo : public QObject {
  public:
    using Clock = std::chrono::steady_clock;

    ClosePromptNo() { qApp->installEventFilter(this); }
    ~ClosePromptNo() override { qApp->removeEventFilter(this); }
    ClosePromptNo(const ClosePromptNo&) = delete;
    ClosePromptNo& operator=(const ClosePromptNo&) = delete;

    std::optional<Clock::time_point> answered;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show ||
            box->windowTitle() != QString::fromStdString(AnsiToUtf8(Texts().closeTitle)))
            return false;
        // Once the box runs its own loop, as a user's click would come.
        QMetaObject::invokeMethod(
            box,
            [this, box] {
                answered = Clock::now();
                box->button(QMessageBox::No)->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};
