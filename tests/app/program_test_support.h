#pragma once
// What the tests of the whole program share. The program runs in-process through its entry
// (RunProgram) with its directory and probe on this machine; its message boxes are the real ones,
// answered by a filter that sees each box appear.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/program/startup.h"
#include "app/window/main_window.h"
#include "tests/support/scratch_directory.h"
#include "verify/run/run_context.h"

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string bytesOf(std::span<const unsigned char> data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// What one message box showed when it appeared.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool otherWindowVisible = false; // some other top-level window was on screen at the time
};

// Answers every message box the program shows, as the user would: when a box appears, the
// answer function runs on the window's thread (while the box is up) and its button is clicked.
class BoxAnswerer : public QObject {
  public:
    using Answer = std::function<QMessageBox::StandardButton(const ShownBox&)>;

    explicit BoxAnswerer(Answer answer) : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    std::vector<ShownBox> boxes;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        ShownBox shown{box->windowTitle(), box->text(), box->icon(), box->standardButtons(), false};
        const QWidgetList windows = QApplication::topLevelWidgets();
        shown.otherWindowVisible = std::any_of(windows.begin(), windows.end(), [box](QWidget* w) {
            return w != box && w->isVisible() && qobject_cast<QMessageBox*>(w) == nullptr;
        });
        boxes.push_back(shown);
        QMetaObject::invokeMethod(
            box,
            [this, box, shown] {
                QAbstractButton* button = box->button(m_answer(shown));
                if (button != nullptr) {
                    button->click();
                } else {
                    box->reject();
                }
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    Answer m_answer;
};

inline const QString CLOSE_PROMPT = QStringLiteral("栗鸮软件工作室又有新作品啦，进去看看吧！");
inline const QString RESULT_FILE_FAILED = QStringLiteral("打开保存文件失败！");

inline bool isClosePrompt(const ShownBox& box)
{
    return box.text == CLOSE_PROMPT;
}

inline bool isCompletionBox(const ShownBox& box)
{
    return box.text.startsWith(QStringLiteral("全部代理已经验证完毕啦！"));
}

// Runs the program in a scratch directory of its own, and puts back the current directory and
// the style sheet it leaves.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : m_savedDirectory(std::filesystem::current_path()) {}
    ~ProgramTest() override
    {
        std::filesystem::current_path(m_savedDirectory);
        qApp->setStyleSheet(QString());
    }

    std::string directory() const { return scratch.path().string() + "/"; }
    std::filesystem::path file(const char* name) const
    {
        return scratch.path() / std::filesystem::u8path(name);
    }

    // Runs the program in the scratch directory; `script` runs once the window is shown.
    int runProgram(std::function<void(RunContext&, MainWindow&)> script)
    {
        ProgramOptions options;
        options.programDirectory = directory();
        // Nothing leaves this machine: the proxies under test answer the probe themselves.
        options.probe.url = "http://127.0.0.1:9/";
        options.onShown = std::move(script);
        return RunProgram(options);
    }

    testbed::ScratchDirectory scratch;

  private:
    std::filesystem::path m_savedDirectory;
};
