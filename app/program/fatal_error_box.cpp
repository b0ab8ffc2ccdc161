#include "app/program/fatal_error_box.h"

#include "web/fatal_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <cstdio>

std::string FatalErrorText(const std::string& message)
{
    return "运行时出错!\n\n错误信息：" + message;
}

void ShowFatalErrorBox(const std::string& message)
{
    const QString text = QString::fromStdString(FatalErrorText(message));
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        std::fprintf(stderr, "%s\n", FatalErrorText(message).c_str());
        return;
    }
    auto show = [text] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok);
        box.exec();
    };
    if (QThread::currentThread() == application->thread()) {
        show();
        return;
    }
    // Blocking on purpose: the process ends as soon as this returns, so the box must have been
    // seen and closed first.
    QMetaObject::invokeMethod(application, show, Qt::BlockingQueuedConnection);
}

void InstallFatalErrorBox()
{
    SetFatalErrorHook(ShowFatalErrorBox);
}
