// What the program brings back or takes at start: the window's size and its columns as they were
// left, and list files named on its command line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <string>

#include "app/program/startup.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "tests/support/qt/close_prompt_no.h"
#include "tests/support/scratch_directory.h"
#include "verify/list/row_store.h"

namespace fs = std::filesystem;

namespace {

class ProgramStartTest : public ::testing::Test {
  protected:
    ProgramStartTest() : m_savedDirectory(fs::current_path())
    {
        options.programDirectory = scratch.path().string() + "/";
        // Nothing leaves this machine: no check runs here, and none could reach this page.
        options.probe.url = "http://127.0.0.1:9/";
        options.probeSettingsFile = scratch.path().string() + "/proxyverify.conf";
    }
    ~ProgramStartTest() override
    {
        fs::current_path(m_savedDirectory);
        qApp->setStyleSheet(QString());
    }

    testbed::ScratchDirectory scratch;
    ProgramOptions options;
    ClosePromptNo prompt;

  private:
    fs::path m_savedDirectory;
};

TEST_F(ProgramStartTest, WindowOpensAtTheSizeAndWithTheColumnsItWasLeftWith)
{
    QSize atStart;
    bool timeShown = false;
    options.onShown = [&](RunContext&, MainWindow& window) {
        atStart = window.size();
        window.resize(800, 700);
        window.chooseColumn(TIME_COLUMN, false);
        window.close();
    };
    ASSERT_EQ(RunProgram(options), 0);
    // Offscreen there is no frame: the form's client is its outer size.
    EXPECT_EQ(atStart, QSize(MainWindow::OUTER_WIDTH, MainWindow::OUTER_HEIGHT));

    options.onShown = [&](RunContext&, MainWindow& window) {
        atStart = window.size();
        timeShown = !window.超级列表框1->isColumnHidden(TIME_COLUMN);
        window.close();
    };
    ASSERT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart, QSize(800, 700));
    EXPECT_FALSE(timeShown);

    // Without a settings file nothing is kept, nor read.
    options.probeSettingsFile.clear();
    ASSERT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart, QSize(MainWindow::OUTER_WIDTH, MainWindow::OUTER_HEIGHT));
    EXPECT_TRUE(timeShown);
}

TEST_F(ProgramStartTest, ListFilesNamedAtStartAreImportedInOrder)
{
    options.listFiles = {scratch.write("a.txt", "127.0.0.1:1\r\n127.0.0.1:2\r\n"),
                         scratch.write("b.txt", "127.0.0.1:3\n"),
                         scratch.path().string() + "/missing.txt"};
    std::vector<std::string> proxies;
    QTimer poll;
    options.onShown = [&](RunContext&, MainWindow& window) {
        // The import serves events as it goes, this among them: the test looks from a timer of
        // its own and lets the import go on between looks.
        const RowStore& rows = window.listModel().rows();
        QObject::connect(&poll, &QTimer::timeout, &window, [&rows, &window, &proxies, &poll] {
            if (rows.itemCount() < 3)
                return;
            poll.stop();
            for (int32_t row = 0; row < rows.itemCount(); ++row)
                proxies.push_back(rows.cellText(row, 1));
            window.close();
        });
        poll.start(5);
    };
    ASSERT_EQ(RunProgram(options), 0);
    EXPECT_EQ(proxies, (std::vector<std::string>{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3"}));
}

} // namespace
