// The info tips of the list: each row's reason on every cell of it, set from any thread, combined
// with the whole text of a cell that does not fit, and never a proxy's credentials.
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "tests/app/window_test_support.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

// Texts go to the port in the ANSI code page, so an expected text takes this way through UTF-8
// before it is compared with a Qt string.
QString Decoded(const std::string& gbk)
{
    return QString::fromUtf8(AnsiToUtf8(gbk));
}

// A wired window: its list is the session's, so a run checks the rows the tests add.
class RowInfoTest : public testing::Test, protected WiredWindow {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ready);
        ASSERT_TRUE(resultFileOpen);
    }

    QString tip(int32_t row, int column) const
    {
        return window->listModel().index(row, column).data(Qt::ToolTipRole).toString();
    }
    QString viewTip(int32_t row, int column) const
    {
        return window->超级列表框1->tipText(window->listModel().index(row, column));
    }
    void addRow(const std::string& proxy)
    {
        (void)listStore.appendRow({}, proxy);
        port.deliverFrame();
    }
};

TEST_F(RowInfoTest, EveryCellOfTheRowShowsItsInfoSetFromAnyThread)
{
    addRow("1.2.3.4:80");
    addRow("5.6.7.8:80");
    const std::string fromWorker = Utf8ToAnsi("连接被拒绝，耗时 3 毫秒");
    {
        WindowWorker worker(*this, [&] { listStore.setRowInfo(1, fromWorker); });
        worker.finish();
    }
    const std::string chinese = Utf8ToAnsi("连接被拒绝");
    listStore.setRowInfo(0, chinese);
    listStore.setRowInfo(7, fromWorker); // no such row
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        EXPECT_EQ(tip(0, column), Decoded(chinese)) << column;
        EXPECT_EQ(tip(1, column), Decoded(fromWorker)) << column;
    }
    EXPECT_EQ(window->listModel().rows().itemCount(), 2);

    listStore.setRowInfo(0, ""); // an empty text removes it
    EXPECT_FALSE(window->listModel().index(0, 0).data(Qt::ToolTipRole).isValid());
    listStore.clear();
    port.deliverFrame();
    addRow("1.2.3.4:80");
    EXPECT_TRUE(tip(0, 0).isEmpty()); // a new row starts without one
}

TEST_F(RowInfoTest, ACellThatDoesNotFitShowsItsWholeTextAboveTheInfo)
{
    const std::string longLine(120, '9');
    addRow("1.2.3.4:80");
    addRow(longLine);
    EXPECT_EQ(viewTip(0, PROXY_COLUMN), QString());

    const std::string info = Utf8ToAnsi("连接超时，耗时 5001 毫秒");
    listStore.setRowInfo(0, info);
    listStore.setRowInfo(1, info);
    EXPECT_EQ(viewTip(0, PROXY_COLUMN), Decoded(info));
    EXPECT_EQ(viewTip(1, PROXY_COLUMN),
              QString::fromStdString(longLine) + QLatin1Char('\n') + Decoded(info));
    EXPECT_EQ(viewTip(1, 2), Decoded(info));
}

// Everything that stderr receives while it is held.
class StderrCapture {
  public:
    // Redirects the descriptor rather than the stdio stream, so writes that go straight to
    // descriptor 2 are captured too. The flush sends text already buffered to the old target, and
    // dup keeps that target for release().
    explicit StderrCapture(const std::string& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        std::FILE* file = std::fopen(path.c_str(), "w");
        dup2(fileno(file), STDERR_FILENO);
        // Descriptor 2 now refers to the open file by itself, so closing this stream does not end
        // the capture.
        std::fclose(file);
    }
    ~StderrCapture() { release(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores stderr once and returns the file's content. The flush has to come before dup2, or
    // buffered text would land on the restored target; the -1 makes a later call, such as the
    // destructor's, only read the file.
    std::string release()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        std::ifstream file(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

  private:
    std::string m_path;
    int m_saved = -1;
};

// Finds the box without holding a pointer to it: the first visible message box among the top-level
// widgets, or nullptr if none is up.
QMessageBox* VisibleBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// A whole run on the real window: the tips tell why each row ended as it did, and no tip, pane,
// box or line on stderr repeats the password of a proxy line.
TEST_F(RowInfoTest, ARunExplainsEachRowAndNeverShowsACredential)
{
    ScriptedServer probeOrigin(Behaviour::page("reached without a proxy"));
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    context.probe.url = probeOrigin.url("/");
    port.setThreadCountText("3");
    const std::string withPassword = "user:secret@" + working.address();
    addRow(withPassword);
    addRow("user:secret@" + refusing.address());
    addRow(refusing.address() + ":user:secret");

    StderrCapture capture(scratch.path().string() + "/stderr.txt");
    window->按钮1->click();
    port.waitServing([] { return VisibleBox() != nullptr; });
    QMessageBox* box = VisibleBox();
    ASSERT_NE(box, nullptr);
    const QString boxText = box->text();
    box->close();
    session.end();
    const std::string stderrText = capture.release();

    EXPECT_EQ(listStore.status(0), RowStatus::Working);
    EXPECT_TRUE(tip(0, 0).startsWith(QStringLiteral("代理可用（HTTP 200），耗时 ")))
        << tip(0, 0).toStdString();
    EXPECT_TRUE(tip(1, 2).startsWith(QStringLiteral("连接被拒绝，耗时 ")))
        << tip(1, 2).toStdString();
    EXPECT_TRUE(tip(2, 1).startsWith(QStringLiteral("连接被拒绝，耗时 ")))
        << tip(2, 1).toStdString();
    const QString secret = QStringLiteral("secret");
    for (int32_t row = 0; row < 3; ++row) {
        for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
            EXPECT_FALSE(tip(row, column).contains(secret)) << row << ", " << column;
    }
    for (int pane = 0; pane < 6; ++pane)
        EXPECT_FALSE(window->状态条1->paneText(pane).contains(secret)) << pane;
    EXPECT_FALSE(boxText.contains(secret));
    EXPECT_EQ(stderrText.find("secret"), std::string::npos) << stderrText;

    // The list and the result file keep the line as it was imported.
    EXPECT_EQ(listStore.cellText(0, PROXY_COLUMN), withPassword);
    std::ifstream file(scratch.path() / RESULT_FILE_NAME, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), withPassword + "\r\n");
}

} // namespace
