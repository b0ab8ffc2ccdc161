// What start-up makes of the files it finds in the program's directory: a skin file and library
// of the user's are used as they are, a skin file that is no file is passed over, and a result
// file that cannot be opened is told before the window. The program runs in-process (RunProgram).

#include "tests/app/program_test_support.h"

#include "app/window/pane_status_bar.h"
#include "skin/embedded_skin.h"
#include "tests/support/test_servers.h"
#include "verify/files/result_file.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks `proxy` as the list's only row and serves the window until the run has announced its
// end and the completion box has been answered.
void checkOneProxy(RunContext& context, MainWindow& mainWindow, const std::string& proxy,
                   const BoxAnswerer& answerer)
{
    auto& window = dynamic_cast<Window&>(*context.view);
    (void)context.rows.appendRow({}, proxy);
    window.setThreadCountText("1");
    QTest::mouseClick(mainWindow.按钮1, Qt::LeftButton);
    window.waitServing([&answerer] {
        return std::any_of(answerer.boxes.begin(), answerer.boxes.end(), isCompletionBox);
    });
}

TEST_F(ProgramTest, ExistingFilesAreUsedUnchangedAndNewLinesFollowTheOldOnes)
{
    const std::string skin = "QPushButton { color: #123456; }\n";
    // Bytes after the end of a shared library do not stop it from loading; they show whether
    // the file was kept.
    const std::string library = bytesOf(SkinLibraryData()) + std::string("\0kept", 5);
    const std::string oldLines = "10.0.0.1:80\r\n10.0.0.2:8080\r\n";
    scratch.write("skinh.she", skin);
    scratch.write("SkinH_EL.dll", library);
    scratch.write(RESULT_FILE_NAME, oldLines);
    testbed::ScriptedServer proxy(testbed::Behaviour::workingProxy());

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    QString styleSheetWhileRunning;
    const int status = runProgram([&](RunContext& context, MainWindow& mainWindow) {
        styleSheetWhileRunning = qApp->styleSheet();
        checkOneProxy(context, mainWindow, proxy.address(), answerer);
        EXPECT_EQ(context.rows.status(0), RowStatus::Working);
        mainWindow.close();
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(styleSheetWhileRunning.toStdString(), skin);
    EXPECT_EQ(readFile(file("skinh.she")), skin);
    EXPECT_EQ(readFile(file("SkinH_EL.dll")), library);
    EXPECT_EQ(readFile(file(RESULT_FILE_NAME)), oldLines + proxy.address() + "\r\n");
}

// A FIFO named like the skin file would hold the start for ever: it counts as no skin file and is
// left as it is.
TEST_F(ProgramTest, SkinFileThatIsAFifoIsIgnoredAndKept)
{
    ASSERT_EQ(mkfifo(file("skinh.she").c_str(), 0600), 0);
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    QString readyText;
    const int status = runProgram([&](RunContext&, MainWindow& mainWindow) {
        readyText = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readyText, QStringLiteral("软件准备完毕，可以开始工作！"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(fs::is_fifo(file("skinh.she")));
}

TEST_F(ProgramTest, ResultFileThatCannotBeOpenedIsToldBeforeTheWindowAndNothingIsSaved)
{
    // Root may write anywhere, but no one can open a directory as the result file.
    fs::create_directory(file(RESULT_FILE_NAME));
    testbed::ScriptedServer proxy(testbed::Behaviour::workingProxy());

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    const int status = runProgram([&](RunContext& context, MainWindow& mainWindow) {
        // No ready text: the pane says why, in the window's language.
        EXPECT_EQ(mainWindow.状态条1->paneText(1),
                  QStringLiteral("打开保存文件失败：这是一个文件夹"));
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        checkOneProxy(context, mainWindow, proxy.address(), answerer);
        EXPECT_EQ(context.rows.status(0), RowStatus::Working);
        mainWindow.close();
    });

    EXPECT_EQ(status, 0);
    ASSERT_GE(answerer.boxes.size(), 3u);
    const ShownBox& failure = answerer.boxes[0];
    EXPECT_EQ(failure.text, RESULT_FILE_FAILED);
    EXPECT_EQ(failure.title, QStringLiteral("温馨提示"));
    EXPECT_EQ(failure.icon, QMessageBox::Information);
    EXPECT_EQ(failure.buttons, QMessageBox::Ok);
    EXPECT_FALSE(failure.otherWindowVisible);
    EXPECT_TRUE(isCompletionBox(answerer.boxes[1]));
    EXPECT_TRUE(isClosePrompt(answerer.boxes[2]));
    EXPECT_TRUE(fs::is_empty(file(RESULT_FILE_NAME)));
    // The skin files come before the result file and are written all the same.
    EXPECT_TRUE(fs::is_regular_file(file("skinh.she")));
    EXPECT_TRUE(fs::is_regular_file(file("SkinH_EL.dll")));
}

} // namespace
