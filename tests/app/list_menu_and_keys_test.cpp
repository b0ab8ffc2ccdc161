// What the window offers beyond its form: its further menu items, exports, copying, keys, drops,
// the probe dialog and the caption's progress, driven offscreen as a user would.
#include "app/features/export_command.h"
#include "app/features/list_menu_and_keys.h"
#include "app/features/probe_settings_command.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/features/list_export.h"
#include "app/features/probe_settings_dialog.h"
#include "app/features/run_progress_caption.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"
#include "app/window/thread_count_edit.h"
#include "tests/app/window_test_support.h"
#include "tests/support/csv_reader.h"
#include "tests/support/test_servers.h"
#include "verify/check/check_report.h"
#include "verify/list/row_status.h"

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ListMenuAndKeysTest : public testing::Test, protected WiredWindow {
  protected:
    ListMenuAndKeysTest()
    {
        port.setPassInterval(std::chrono::nanoseconds(0));
        extras.setNotice([this](const QString& notice) { notices.push_back(notice); });
        extras.setQuestion([this](const QString& question) {
            questions.push_back(question);
            return replaceAnswer;
        });
        extras.setSaveChooser(
            [this](const QString&, const QString& filter, const QString& offeredPath) {
                filters.push_back(filter);
                offeredPaths.push_back(offeredPath);
                return savePath.isEmpty()
                           ? std::nullopt
                           : std::optional<ListMenuAndKeys::SaveChoice>({savePath, saveFilter});
            });
        context.probe.url = probeOrigin.url("/");
        context.probe.receiveTimeout = 300;
    }
    void SetUp() override { ASSERT_TRUE(ready); }

    std::string listFile(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string content;
        for (const std::string& line : lines)
            content += line + "\r\n";
        return scratch.write(name, content);
    }
    std::vector<std::string> proxies()
    {
        std::vector<std::string> cells;
        cells.reserve(static_cast<std::size_t>(port.rowStore().itemCount()));
        for (int32_t row = 0; row < port.rowStore().itemCount(); ++row)
            cells.push_back(port.rowStore().cellText(row, 1));
        return cells;
    }
    // A finished check of `row` as the check task leaves it.
    void finish(int32_t row, RowStatus status, const std::string& reason, int32_t ms,
                std::optional<ProxyFindings> findings = std::nullopt)
    {
        ASSERT_TRUE(port.rowStore().endCheck(port.rowStore().rowToCheck(row).row,
                                             {status, "ok", ms, reason, std::move(findings)}));
    }
    void runToCompletion()
    {
        QTest::mouseClick(window->按钮1, Qt::LeftButton);
        port.waitServing([] { return completionBox() != nullptr; });
        completionBox()->close();
    }

    ListMenuAndKeys extras{*window, port, context, importState, QString()};
    std::vector<QString> notices;
    std::vector<QString> questions;
    bool replaceAnswer = true;
    std::vector<QString> filters;
    std::vector<QString> offeredPaths;
    QString savePath;
    QString saveFilter; // the filter the chosen path was picked under; empty: none picked
    ScriptedServer probeOrigin{Behaviour::page("reached without a proxy")};
};

// Another user plants `export.csv -> ~/precious.txt` in a sticky shared folder: the export to
// that name is refused before anyone is asked to replace it, and precious.txt stays as it was.
// A link of the user's own is followed, and the file it names is written, the link kept.
TEST_F(ListMenuAndKeysTest, ExportThroughAPlantedLinkIsRefusedAndAnOwnLinkIsFollowed)
{
    importFile(listFile("list.txt", {"=HYPERLINK(\"http://x/\")", "1.2.3.4:80"}));
    const std::string shared = scratch.path().string() + "/shared";
    const std::string precious = scratch.write("precious.txt", "precious\n");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/export.csv";
    ASSERT_EQ(::symlink(precious.c_str(), planted.c_str()), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(planted.c_str(), 61'002, static_cast<gid_t>(-1)), 0);
    } else {
        GTEST_SKIP() << "a link of another user's can only be made as root";
    }

    savePath = QString::fromStdString(planted);
    extras.exportAllAction->trigger();
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(
        notices.back().startsWith(text("导出失败：“%1”是别的用户放的符号链接").arg(savePath)))
        << notices.back().toStdString();
    EXPECT_EQ(readFile(precious), "precious\n");

    const std::string own = scratch.path().string() + "/own.csv";
    ASSERT_EQ(::symlink(precious.c_str(), own.c_str()), 0);
    savePath = QString::fromStdString(own);
    replaceAnswer = false;
    extras.exportAllAction->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.back(), text("“%1”已存在，替换？").arg(savePath));
    EXPECT_EQ(readFile(precious), "precious\n");
    replaceAnswer = true;
    extras.exportAllAction->trigger();
    EXPECT_TRUE(std::filesystem::is_symlink(own));
    // The hostile line cannot run as a formula where the file is opened.
    EXPECT_NE(readFile(precious).find("\"'=HYPERLINK(\"\"http://x/\"\")\""), std::string::npos)
        << readFile(precious);
}

// Another user makes a folder of their own hold `team -> ` the user's folder: an export to
// team/all.csv is refused before anyone is asked to replace all.csv, which stays as it was.
TEST_F(ListMenuAndKeysTest, ExportThroughAPlantedFolderLinkIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user's can only be made as root";
    importFile(listFile("list.txt", {"1.2.3.4:80"}));
    const std::string own = scratch.path().string() + "/own";
    const std::string shared = scratch.path().string() + "/shared";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const std::string precious = own + "/all.csv";
    std::ofstream(precious, std::ios::binary) << "precious\n";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), 61'002, 61'002), 0);
    const std::string team = shared + "/team";
    ASSERT_EQ(::symlink(own.c_str(), team.c_str()), 0);
    ASSERT_EQ(::lchown(team.c_str(), 61'002, static_cast<gid_t>(-1)), 0);

    savePath = QString::fromStdString(team + "/all.csv");
    extras.exportAllAction->trigger();
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.back().startsWith(
        text("导出失败：“%1”是别的用户放的符号链接").arg(QString::fromStdString(team))))
        << notices.back().toStdString();
    EXPECT_EQ(readFile(precious), "precious\n");
}

TEST_F(ListMenuAndKeysTest, MenuKeepsItsItemsAndAddsTheRestBehindThem)
{
    QStringList items;
    for (const QAction* action : window->列表菜单->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, QStringList({text("导入代理"),
                                  text("清空列表"),
                                  text("-"),
                                  text("关于栗鸮"),
                                  text("-"),
                                  text("从剪贴板导入"),
                                  text("探测设置…"),
                                  text("打开结果文件夹"),
                                  text("-"),
                                  text("导出可用代理…"),
                                  text("导出失效代理…"),
                                  text("导出全部（含原因）…"),
                                  text("复制所选代理"),
                                  text("按状态筛选"),
                                  text("-"),
                                  text("验证失效和未验证的代理"),
                                  text("验证选中的代理"),
                                  text("-"),
                                  text("删除选中的代理"),
                                  text("删除失效代理"),
                                  text("去除重复代理"),
                                  text("整理列表")}));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(window->列表菜单->actions()[i]->isCheckable());
    // The menu shows the keys that do the same as its items.
    QStringList shortcuts;
    for (const QAction* action : window->列表菜单->actions()) {
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << action->text().toStdString();
            shortcuts << action->text() + QLatin1Char(' ') + action->shortcut().toString();
        }
    }
    EXPECT_EQ(shortcuts, QStringList({text("导入代理 Ctrl+O"), text("从剪贴板导入 Ctrl+V"),
                                      text("复制所选代理 Ctrl+C"), text("删除选中的代理 Del")}));
}

// Each export offers a file name of its kind and the minute it was asked for, in the home folder
// the first time and then in the folder the last export went to.
TEST_F(ListMenuAndKeysTest, ExportDialogsOfferNamesOfTheirKindInTheLastExportsFolder)
{
    importFile(listFile("list.txt", {"1.2.3.4:80"}));
    const QDateTime before = QDateTime::currentDateTime();
    extras.exportWorkingAction->trigger(); // cancelled: the folder stays the home folder
    const QString folder = QString::fromStdString(scratch.path().string());
    savePath = folder + QStringLiteral("/mine.csv");
    extras.exportFailedAction->trigger();
    savePath.clear();
    extras.exportAllAction->trigger();
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_EQ(offeredPaths.size(), 3U);
    const QStringList folders{QDir::homePath(), QDir::homePath(), folder};
    const QStringList kinds{text("可用代理"), text("失效代理"), text("全部代理")};
    for (std::size_t i = 0; i < offeredPaths.size(); ++i) {
        const QFileInfo offered(offeredPaths[i]);
        EXPECT_EQ(offered.absolutePath(), folders[static_cast<qsizetype>(i)]) << i;
        const QString name = offered.fileName();
        const QString stamp = name.section(QLatin1Char('-'), 1).chopped(4);
        EXPECT_TRUE(name.startsWith(kinds[static_cast<qsizetype>(i)] + QLatin1Char('-')))
            << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral(".csv"))) << name.toStdString();
        const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-HHmm"));
        ASSERT_TRUE(when.isValid()) << name.toStdString();
        EXPECT_LE(when.secsTo(before), 59) << name.toStdString();
        EXPECT_LE(when, after) << name.toStdString();
    }
    EXPECT_EQ(
        ExportFileName(ExportChoice::Working, QDateTime(QDate(2026, 12, 18), QTime(15, 30, 59))),
        text("可用代理-20261218-1530.csv"));
}

// While a status filter hides rows the caption names it; 全部显示 ends it and the caption with it.
TEST_F(ListMenuAndKeysTest, CaptionNamesTheStatusFilterUntilAllAreShownAgain)
{
    const QString caption = window->windowTitle();
    const QList<QAction*> choices = extras.filterMenu->actions();
    ASSERT_EQ(choices.size(), 9);
    choices[3]->trigger(); // 代理可用
    EXPECT_EQ(window->windowTitle(), caption + text(" — 筛选：代理可用"));
    choices[4]->trigger(); // 代理失效
    EXPECT_EQ(window->windowTitle(), caption + text(" — 筛选：代理失效"));
    choices[5]->trigger(); // the working proxies graded 高匿
    EXPECT_EQ(window->windowTitle(), caption + text(" — 筛选：代理可用：高匿"));
    EXPECT_EQ(window->viewModel().statusFilter(), StatusFilter::Elite);
    choices[0]->trigger(); // 全部显示
    EXPECT_EQ(window->windowTitle(), caption);
    EXPECT_EQ(window->viewModel().statusFilter(), StatusFilter::All);
}

// A comma, a quote, bytes that are not valid code page 936, an unchecked row and one that sent
// nothing.
TEST_F(ListMenuAndKeysTest, ExportsWriteTheKnownListExactlyAndSayHowManyRows)
{
    importFile(listFile("known.txt", {"1.2.3.4:80", "a,b\"c:81", "\x81 x:82", "5.6.7.8:83", ""}));
    ProxyFindings found;
    found.exitAddress = "127.0.0.2";
    found.anonymity = Anonymity::Elite;
    found.countryCode = "CN";
    found.countryName = Utf8ToAnsi("中国");
    found.asn = 4134;
    found.organisation = "Chinanet";
    finish(0, RowStatus::Working, Utf8ToAnsi("代理可用（HTTP 200），耗时 12 毫秒"), 12, found);
    finish(1, RowStatus::Failed, Utf8ToAnsi("连接被拒绝，耗时 1 毫秒"), 1);
    finish(2, RowStatus::Failed, Utf8ToAnsi("回复中没有标记文字（HTTP 404）\r\n第二行"), 30);
    finish(4, RowStatus::Failed, Utf8ToAnsi("没有代理"), -1);

    savePath = QString::fromStdString(scratch.path().string() + "/all.csv");
    extras.exportAllAction->trigger();
    const std::string all = readFile(savePath.toStdString());
    EXPECT_EQ(all, "\xEF\xBB\xBF"
                   "代理,状态,原因,毫秒,出口地址,匿名度,国家,网络\r\n"
                   "1.2.3.4:80,代理可用,代理可用（HTTP 200），耗时 12 毫秒,12,127.0.0.2,高匿,中国,"
                   "AS4134 Chinanet\r\n"
                   "\"a,b\"\"c:81\",代理失效,连接被拒绝，耗时 1 毫秒,1,,,,\r\n"
                   "\xEF\xBF\xBD x:82,代理失效,\"回复中没有标记文字（HTTP 404）\r\n第二行\",30,,,,"
                   "\r\n"
                   "5.6.7.8:83,等待操作,,,,,,\r\n"
                   ",代理失效,没有代理,,,,,\r\n");
    const auto records = testbed::ReadCsv(all.substr(3));
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2],
              (std::vector<std::string>{"a,b\"c:81", "代理失效", "连接被拒绝，耗时 1 毫秒", "1", "",
                                        "", "", ""}));
    EXPECT_EQ(records[3][2], "回复中没有标记文字（HTTP 404）\r\n第二行");
    EXPECT_EQ(filters.back(), text("CSV文件 (*.csv)"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.back(), text("已导出 5 行到“%1”。").arg(savePath));

    // The failed ones as lines, for Linux tools by default: UTF-8 with LF (a byte that is not
    // valid code page 936 shows as U+FFFD); under the GBK filter the imported bytes exactly, CR LF,
    // as the result file holds them. Both import again as they were.
    const QStringList textFilters = ExportFilters(ExportChoice::Failed).split(QStringLiteral(";;"));
    ASSERT_EQ(textFilters.size(), 3);
    struct LinesCase {
        QString filter;
        std::string bytes;
    };
    const LinesCase linesCases[] = {
        {QString(), "a,b\"c:81\n\xEF\xBF\xBD x:82\n\n"},
        {textFilters[0], "a,b\"c:81\n\xEF\xBF\xBD x:82\n\n"}, // a .txt name under the CSV filter
        {textFilters[1], "a,b\"c:81\n\xEF\xBF\xBD x:82\n\n"},
        {textFilters[2], "a,b\"c:81\r\n\x81 x:82\r\n\r\n"},
    };
    for (const LinesCase& lines : linesCases) {
        savePath = QString::fromStdString(scratch.path().string() + "/failed.txt");
        saveFilter = lines.filter;
        extras.exportFailedAction->trigger();
        EXPECT_EQ(readFile(savePath.toStdString()), lines.bytes) << lines.filter.toStdString();
        EXPECT_EQ(notices.back(), text("已导出 3 行到“%1”。").arg(savePath));
    }
    EXPECT_EQ(ExportSuffix(textFilters[1]), QStringLiteral("txt"));
    EXPECT_EQ(ExportSuffix(textFilters[2]), QStringLiteral("txt"));
    EXPECT_EQ(ExportSuffix(textFilters[0]), QStringLiteral("csv"));
    saveFilter.clear();

    savePath = QString::fromStdString(scratch.path().string() + "/working.csv");
    extras.exportWorkingAction->trigger();
    EXPECT_EQ(testbed::ReadCsv(readFile(savePath.toStdString()).substr(3)).size(), 2u);
    EXPECT_EQ(
        filters.back(),
        text("CSV文件 (*.csv);;文本文件（UTF-8） (*.txt);;文本文件（GBK，Windows 换行） (*.txt)"));

    // A cancelled dialog writes nothing and says nothing; a file that cannot be made says why.
    const std::size_t told = notices.size();
    savePath.clear();
    extras.exportAllAction->trigger();
    EXPECT_EQ(notices.size(), told);
    savePath = QString::fromStdString(scratch.path().string() + "/missing/dir/all.csv");
    extras.exportAllAction->trigger();
    ASSERT_EQ(notices.size(), told + 1);
    EXPECT_TRUE(notices.back().startsWith(text("导出失败："))) << notices.back().toStdString();
    EXPECT_GT(notices.back().size(), text("导出失败：").size());
}

// What the view shows is what is exported and copied, in the view's order: sorted by a column,
// filtered by a status, or both.
TEST_F(ListMenuAndKeysTest, ExportsAndCopyFollowTheViewsOrderAndFilter)
{
    importFile(listFile("view.txt", {"c:3", "a:1", "d:4", "b:2"}));
    finish(0, RowStatus::Working, "", 30);
    finish(1, RowStatus::Failed, "", 10);
    finish(2, RowStatus::Working, "", 20);
    const struct {
        int sortColumn;
        Qt::SortOrder order;
        StatusFilter filter;
        ExportChoice choice;
        std::string lines;
    } cases[] = {
        {1, Qt::AscendingOrder, StatusFilter::All, ExportChoice::Working, "c:3\nd:4\n"},
        {1, Qt::DescendingOrder, StatusFilter::All, ExportChoice::Working, "d:4\nc:3\n"},
        {2, Qt::AscendingOrder, StatusFilter::All, ExportChoice::Failed, "a:1\n"},
        {-1, Qt::AscendingOrder, StatusFilter::Working, ExportChoice::Working, "c:3\nd:4\n"},
        {1, Qt::DescendingOrder, StatusFilter::Working, ExportChoice::Working, "d:4\nc:3\n"},
        {-1, Qt::AscendingOrder, StatusFilter::Failed, ExportChoice::Working, ""},
    };
    for (const auto& c : cases) {
        window->viewModel().sort(c.sortColumn, c.order);
        window->viewModel().setStatusFilter(c.filter);
        savePath = QString::fromStdString(scratch.path().string() + "/view.txt");
        (c.choice == ExportChoice::Working ? extras.exportWorkingAction : extras.exportFailedAction)
            ->trigger();
        EXPECT_EQ(readFile(savePath.toStdString()), c.lines) << c.sortColumn << " " << c.order;
    }
    // Every row the view shows, sorted by proxy descending under a filter: d, c.
    window->viewModel().sort(1, Qt::DescendingOrder);
    window->viewModel().setStatusFilter(StatusFilter::Working);
    savePath = QString::fromStdString(scratch.path().string() + "/all.csv");
    extras.exportAllAction->trigger();
    const auto records = testbed::ReadCsv(readFile(savePath.toStdString()).substr(3));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1][0], "d:4");
    EXPECT_EQ(records[2][0], "c:3");
    window->超级列表框1->selectAll();
    extras.copyAction->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text("d:4\nc:3"));
}

TEST_F(ListMenuAndKeysTest, CopiesTheSelectedRowsProxiesInTheViewsOrder)
{
    importFile(listFile("copy.txt", {"c:3", "a:1", "b:2", "d:4"}));
    window->viewModel().sort(1, Qt::AscendingOrder); // a, b, c, d
    ProxyListView* list = window->超级列表框1;
    auto clickRow = [&](int viewRow, Qt::KeyboardModifiers modifiers) {
        const QRect cell = list->visualRect(window->viewModel().index(viewRow, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    clickRow(3, Qt::NoModifier);
    clickRow(0, Qt::ControlModifier);
    clickRow(2, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text("a:1\nc:3\nd:4"));

    clickRow(1, Qt::NoModifier);
    extras.copyAction->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text("b:2"));
    // The running checks' selection still picks one row, whatever the user had selected.
    clickRow(0, Qt::ShiftModifier);
    port.rowStore().setSelection(3);
    port.deliverFrame();
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(port.rowStore().selection(), 3);
}

// Pasted text goes in as the same text in a file would: LF or CR LF, UTF-8 Chinese lines in code
// page 936 as the list holds them, "序号" from 1 for each paste, the count in pane 3. Ctrl+V is
// refused while a stop is under way, and an empty clipboard adds nothing.
TEST_F(ListMenuAndKeysTest, PastedLinesGoInAsTheSameFilesLines)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text("探针"));
    if (clipboard->text() != text("探针"))
        GTEST_SKIP() << "the offscreen platform gives no clipboard here";
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const auto shownRows = [this] {
        Rows cells;
        for (int32_t row = 0; row < port.rowStore().itemCount(); ++row)
            cells.emplace_back(port.rowStore().cellText(row, 0), port.rowStore().cellText(row, 1));
        return cells;
    };
    const std::string hongKong = Utf8ToAnsi("香港 5.6.7.8:3128");
    const std::string note = Utf8ToAnsi("# 我的代理");
    const struct {
        const char* name;
        const char* utf8;
    } cases[] = {
        {"LF", "1.2.3.4:80\n香港 5.6.7.8:3128\n\n# 我的代理\n"},
        {"CR LF", "1.2.3.4:80\r\n香港 5.6.7.8:3128\r\n\r\n# 我的代理"},
    };
    ProxyListView* list = window->超级列表框1;
    for (const auto& pasted : cases) {
        SCOPED_TRACE(pasted.name);
        window->clearAction->trigger();
        importFile(scratch.write("same.txt", pasted.utf8));
        const Rows fromFile = shownRows();
        EXPECT_EQ(fromFile, (Rows{{"1", "1.2.3.4:80"}, {"2", hongKong}, {"3", ""}, {"4", note}}));

        window->clearAction->trigger();
        clipboard->setText(text(pasted.utf8));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(shownRows(), fromFile);
        EXPECT_EQ(window->状态条1->paneText(3), text("4"));

        extras.pasteAction->trigger(); // numbered from 1 again, as a second file would be
        Rows twice = fromFile;
        twice.insert(twice.end(), fromFile.begin(), fromFile.end());
        EXPECT_EQ(shownRows(), twice);
        EXPECT_EQ(window->状态条1->paneText(3), text("8"));
    }

    context.state.stopping.store(ENDING_RUN);
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    context.state.stopping.store(NOT_STOPPING);
    EXPECT_EQ(port.rowStore().itemCount(), 8);

    window->clearAction->trigger();
    clipboard->clear();
    extras.pasteAction->trigger();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(port.rowStore().itemCount(), 0);
    EXPECT_EQ(window->状态条1->paneText(3), text("0"));
}

TEST_F(ListMenuAndKeysTest, DroppedFilesAreImportedOneAfterTheOtherAndCtrlOImports)
{
    const std::string first = listFile("first.txt", {"1.1.1.1:1", "1.1.1.1:2"});
    const std::string second = listFile("第二.txt", {"2.2.2.2:1"});
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                   QUrl::fromLocalFile(QString::fromStdString(second)),
                   QUrl(QStringLiteral("https://example.invalid/remote.txt"))});
    QWidget* rowsArea = window->超级列表框1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rowsArea, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rowsArea, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QTRY_COMPARE_WITH_TIMEOUT(port.rowStore().itemCount(), 3, 10000);
    EXPECT_EQ(proxies(), (std::vector<std::string>{"1.1.1.1:1", "1.1.1.1:2", "2.2.2.2:1"}));
    EXPECT_EQ(importState.lastPath, second); // the next dialog starts where the drop ended
    EXPECT_EQ(window->状态条1->paneText(3), text("3"));

    // A drop with no local file is refused.
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/x.txt"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(rowsArea, &refused);
    EXPECT_FALSE(refused.isAccepted());
    delete data;

    const std::string third = listFile("third.txt", {"3.3.3.3:1"});
    importFile(third); // sets the dialog's answer; Ctrl+O then asks the same dialog
    window->编辑框1->setFocus();
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(port.rowStore().itemCount(), 5);
}

TEST_F(ListMenuAndKeysTest, MenuKeyAndShiftF10OpenTheMenuAtTheCurrentRow)
{
    importFile(listFile("menu.txt", {"a:1", "b:2", "c:3"}));
    ProxyListView* list = window->超级列表框1;
    list->setFocus();
    port.rowStore().setSelection(1);
    port.deliverFrame();
    const QRect row = list->visualRect(list->currentIndex());
    const QPoint expected = list->viewport()->mapToGlobal(row.bottomLeft()) + QPoint(3, 3);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(list, key, modifiers);
        ASSERT_EQ(QApplication::activePopupWidget(), window->列表菜单);
        EXPECT_EQ(window->列表菜单->pos(), expected);
        window->列表菜单->close();
    }
}

// Three runs on one list, as a user checks a list again: each run's caption counts its own checks
// up to every row, the export right after it takes the rows that run found working, pane 5 counts
// on over all of them, and the caption loses its suffix once the run is stopped.
TEST_F(ListMenuAndKeysTest, EveryRunOnOneListReachesAllItsRowsInTheCaptionAndTheExport)
{
    const QString caption = window->windowTitle();
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    std::vector<std::string> lines;
    std::vector<std::string> workingLines;
    lines.reserve(40);
    for (int i = 0; i < 40; ++i) {
        lines.push_back(i % 4 == 0 ? refusing.address() : working.address());
        if (i % 4 != 0)
            workingLines.push_back(lines.back());
    }
    importFile(listFile("caption.txt", lines));
    port.setThreadCountText("4");
    savePath = QString::fromStdString(scratch.path().string() + "/working.txt");
    for (int run = 1; run <= 3; ++run) {
        QTest::mouseClick(window->按钮1, Qt::LeftButton);
        // The counts come first, so a title cut short by the desktop still shows them.
        EXPECT_TRUE(window->windowTitle().startsWith(text("["))) << run;
        EXPECT_TRUE(window->windowTitle().contains(text("/40 · 可用 "))) << run;
        EXPECT_TRUE(window->windowTitle().contains(text("] ") + caption)) << run;
        port.waitServing([] { return completionBox() != nullptr; });
        extras.progress->refresh();
        EXPECT_EQ(window->windowTitle(), text("[40/40 · 可用 30] ") + caption) << run;
        EXPECT_EQ(window->状态条1->paneText(5), QString::number(30 * run)) << run;
        extras.exportWorkingAction->trigger();
        std::string expected;
        for (const std::string& line : workingLines)
            expected += line + "\n";
        EXPECT_EQ(readFile(savePath.toStdString()), expected) << run;
        completionBox()->close();
        QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止
        EXPECT_EQ(window->windowTitle(), caption) << run;
    }

    // The caption's wording, for moments a run can have.
    RunSnapshot run;
    run.phase = RunPhase::Running;
    run.counts.rows = 10'000;
    run.counts.finished = 1'234;
    run.counts.working = 321;
    run.endsPerSecond = 950.4;
    run.timeLeft = std::chrono::seconds(9);
    EXPECT_EQ(ProgressPrefix(run), text("[1234/10000 · 可用 321] "));
    EXPECT_EQ(ProgressSuffix(run), text(" — 每秒 950 · 剩余约 9 秒"));
    // Counts and rates as the panes write them, without group separators.
    RunSnapshot large = run;
    large.counts.rows = 120'000;
    large.counts.finished = 60'000;
    large.counts.working = 50'000;
    large.endsPerSecond = 12'345;
    EXPECT_EQ(ProgressPrefix(large), text("[60000/120000 · 可用 50000] "));
    EXPECT_EQ(ProgressSuffix(large), text(" — 每秒 12345 · 剩余约 9 秒"));
    run.timeLeftIsBound = true;
    EXPECT_EQ(ProgressSuffix(run), text(" — 每秒 950 · 剩余至多 9 秒"));
    run.timeLeftIsBound = false;
    run.endsPerSecond = 2.26;
    run.timeLeft = std::chrono::seconds(3725);
    EXPECT_EQ(ProgressSuffix(run), text(" — 每秒 2.3 · 剩余约 1 小时 2 分"));
    run.phase = RunPhase::Paused;
    EXPECT_EQ(ProgressSuffix(run), text(" — 已暂停"));
    run.phase = RunPhase::Stopping;
    EXPECT_EQ(ProgressSuffix(run), text(" — 停止中"));
    run.phase = RunPhase::Finished;
    EXPECT_EQ(ProgressSuffix(run), QString());
}

struct RunOutcome {
    std::vector<std::string> statuses;
    std::string resultFile;
    QString foundPane;
};

// The same list checked with the view unsorted, and sorted and filtered (changed part-way).

RunOutcome runList(const std::vector<std::string>& lines, bool sorted)
{
    WiredWindow shown;
    EXPECT_TRUE(shown.ready);
    ListMenuAndKeys extras(*shown.window, shown.port, shown.context, shown.importState, QString());
    ScriptedServer origin(Behaviour::page("no proxy"));
    shown.context.probe.url = origin.url("/");
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    shown.importFile(shown.scratch.write("list.txt", content));
    SortFilterListModel& view = shown.window->viewModel();
    if (sorted) {
        view.sort(2, Qt::AscendingOrder);
        view.setStatusFilter(StatusFilter::Failed);
    }
    shown.port.setThreadCountText("8");
    QTest::mouseClick(shown.window->按钮1, Qt::LeftButton);
    if (sorted) {
        shown.port.waitServing([&] { return shown.context.resultFile.availableCount > 10; });
        view.setStatusFilter(StatusFilter::Working);
        view.sort(0, Qt::DescendingOrder);
    }
    shown.port.waitServing([] { return WiredWindow::completionBox() != nullptr; });
    WiredWindow::completionBox()->close();
    RunOutcome outcome;
    for (int32_t row = 0; row < shown.port.rowStore().itemCount(); ++row)
        outcome.statuses.push_back(shown.port.rowStore().cellText(row, 2));
    outcome.foundPane = shown.window->状态条1->paneText(5);
    std::vector<std::string> found;
    const std::string file = readFile(shown.scratch.path().string() + "/" + RESULT_FILE_NAME);
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        found.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    std::sort(found.begin(), found.end()); // completion order differs from run to run
    for (const std::string& line : found)
        outcome.resultFile += line + "\n";
    return outcome;
}

TEST(SortedViewRunTest, EndsWithTheSameFileAndCountsAsAnUnsortedOne)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer notFound(Behaviour::page("<h1>404</h1>", 404));
    std::vector<std::string> lines;
    for (int i = 0; i < 90; ++i) {
        const ScriptedServer& server = i % 3 == 0 ? working : i % 3 == 1 ? refusing : notFound;
        lines.push_back(server.address() + (i % 2 ? "" : " "));
    }
    lines.push_back("");
    const RunOutcome unsorted = runList(lines, false);
    const RunOutcome sorted = runList(lines, true);
    EXPECT_EQ(sorted.statuses, unsorted.statuses);
    EXPECT_EQ(sorted.resultFile, unsorted.resultFile);
    EXPECT_EQ(sorted.foundPane, unsorted.foundPane);
    EXPECT_EQ(unsorted.foundPane, text("30"));
}

TEST_F(ListMenuAndKeysTest, ProbeDialogValidatesRestoresDefaultsAndIsRefusedDuringARun)
{
    ScriptedServer ownMarker(Behaviour::page("<p>MYTEXT 我的</p>"));
    ScriptedServer builtInMarker(Behaviour::workingProxy());
    importFile(listFile("probe.txt", {ownMarker.address(), builtInMarker.address()}));

    std::vector<QString> problems;
    auto withDialog = [&](std::function<void(ProbeSettingsDialog&)> steps) {
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = window->findChild<ProbeSettingsDialog*>();
            ASSERT_NE(dialog, nullptr);
            steps(*dialog);
        });
        extras.probeAction->trigger();
    };
    auto field = [](ProbeSettingsDialog& d, const char* name) {
        return d.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    auto timeout = [](ProbeSettingsDialog& d, const char* name) {
        return d.findChild<QSpinBox*>(QString::fromLatin1(name));
    };
    auto ok = [](ProbeSettingsDialog& d) {
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    const std::string ownUrl = probeOrigin.url("/mine");
    // Each problem marks its own field; mending the field takes the line and the mark away.
    std::vector<QString> marked;  // the field marked after each OK refused
    std::vector<bool> shownAfter; // whether the line is still up after each mend
    withDialog([&](ProbeSettingsDialog& d) {
        auto* problem = d.findChild<QLabel*>(QStringLiteral("problem"));
        const QList<QWidget*> fields{field(d, "probeUrl"), field(d, "marker"),
                                     timeout(d, "connectTimeout"), timeout(d, "sendTimeout"),
                                     timeout(d, "receiveTimeout")};
        auto refused = [&] {
            ok(d);
            problems.push_back(problem->isVisible() ? problem->text() : QString());
            QStringList names;
            for (QWidget* f : fields) {
                if (f->property("problem").toBool())
                    names.append(f->objectName());
            }
            marked.push_back(names.join(QLatin1Char(',')));
        };
        auto mended = [&] {
            const bool anyMarked = std::any_of(fields.begin(), fields.end(), [](QWidget* f) {
                return f->property("problem").toBool();
            });
            shownAfter.push_back(problem->isVisible() || anyMarked);
        };
        field(d, "probeUrl")->setText(QStringLiteral("ftp://127.0.0.1/"));
        refused();
        field(d, "probeUrl")->setText(QString::fromStdString(ownUrl));
        mended();
        field(d, "marker")->clear();
        refused();
        // Mended into another problem: a character code page 936 lacks would become "?" and
        // match any "?" of a reply. The line says so at once.
        field(d, "marker")->setText(QStringLiteral("MYTEXT 😀"));
        EXPECT_EQ(problem->text(), ProbeProblemText(ProbeProblem::MarkerOutsideCodePage));
        refused();
        field(d, "marker")->setText(text("MYTEXT 我的"));
        mended();
        timeout(d, "sendTimeout")->setValue(0);
        refused();
        timeout(d, "sendTimeout")->setValue(700);
        mended();
        timeout(d, "retries")->setValue(2);
        timeout(d, "checkCap")->setValue(30);
        ok(d);
    });
    EXPECT_EQ(problems, (std::vector<QString>{ProbeProblemText(ProbeProblem::UrlUnusable),
                                              ProbeProblemText(ProbeProblem::MarkerEmpty),
                                              ProbeProblemText(ProbeProblem::MarkerOutsideCodePage),
                                              ProbeProblemText(ProbeProblem::TimeoutNotPositive)}));
    EXPECT_EQ(marked,
              (std::vector<QString>{QStringLiteral("probeUrl"), QStringLiteral("marker"),
                                    QStringLiteral("marker"), QStringLiteral("sendTimeout")}));
    EXPECT_EQ(shownAfter, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(problems[0].isEmpty());
    EXPECT_EQ(context.probe.url, ownUrl);
    EXPECT_EQ(context.probe.marker, Utf8ToAnsi("MYTEXT 我的"));
    EXPECT_EQ(context.probe.sendTimeout, 700);
    EXPECT_EQ(context.probe.retries, 2);
    EXPECT_EQ(context.probe.limits.maxSendMilliseconds, 30'000);

    // The checks fetch the chosen page and look for the chosen marker.
    runToCompletion();
    EXPECT_EQ(listStore.status(0), RowStatus::Working);
    EXPECT_EQ(listStore.status(1), RowStatus::Failed);
    ASSERT_FALSE(ownMarker.requests().empty());
    EXPECT_EQ(ownMarker.requests().front().substr(0, ownMarker.requests().front().find("\r\n")),
              "GET " + ownUrl + " HTTP/1.1");

    QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止: ends the finished run

    // A paused run goes on until it is stopped: the dialog is refused meanwhile.
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 暂停
    port.setThreadCountText("1");
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    ASSERT_TRUE(RunInProgress(context));
    const std::size_t before = notices.size();
    extras.probeAction->trigger();
    ASSERT_EQ(notices.size(), before + 1);
    EXPECT_EQ(notices.back(), text("验证正在进行，不能更改探测设置；请先停止验证。"));
    EXPECT_EQ(window->findChild<ProbeSettingsDialog*>(), nullptr);
    QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止
    ASSERT_FALSE(RunInProgress(context));
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 继续

    withDialog([&](ProbeSettingsDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("restoreDefaults"))->click();
        ok(d);
    });
    const ProbeSettings builtIn;
    EXPECT_EQ(context.probe.url, builtIn.url);
    EXPECT_EQ(context.probe.marker, builtIn.marker);
    EXPECT_EQ(context.probe.sendTimeout, builtIn.sendTimeout);
    EXPECT_EQ(context.probe.retries, builtIn.retries);
    EXPECT_EQ(context.probe.limits.maxSendMilliseconds, builtIn.limits.maxSendMilliseconds);
}

// The row commands change the list only while no run is under way (a paused run and a finished
// one that was not stopped included); then Delete takes the selected rows of a sorted view, and
// the other commands work on the whole list, the view showing the list that came of it.
TEST_F(ListMenuAndKeysTest, RowCommandsAreRefusedDuringARunAndChangeTheListOtherwise)
{
    ScriptedServer working(Behaviour::workingProxy());
    importFile(listFile("rows.txt", {working.address(), "# 我的代理", "127.0.0.1:1  # 备用",
                                     working.address(), "c:3"}));
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 暂停
    port.setThreadCountText("1");
    QTest::mouseClick(window->按钮1, Qt::LeftButton);
    ASSERT_TRUE(RunInProgress(context));
    const struct {
        QAction* action;
        const char* why;
    } refusals[] = {
        {extras.deleteSelectedAction, "验证正在进行，不能删除代理；请先停止验证。"},
        {extras.deleteFailedAction, "验证正在进行，不能删除代理；请先停止验证。"},
        {extras.dedupeAction, "验证正在进行，不能去除重复代理；请先停止验证。"},
        {extras.tidyAction, "验证正在进行，不能整理列表；请先停止验证。"},
    };
    window->超级列表框1->selectRow(0);
    for (const auto& refusal : refusals) {
        const std::size_t before = notices.size();
        refusal.action->trigger();
        ASSERT_EQ(notices.size(), before + 1);
        EXPECT_EQ(notices.back(), text(refusal.why));
    }
    QTest::keyClick(window->超级列表框1, Qt::Key_Delete);
    EXPECT_EQ(notices.back(), text("验证正在进行，不能删除代理；请先停止验证。"));
    EXPECT_EQ(listStore.itemCount(), 5);
    QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 继续
    ASSERT_FALSE(RunInProgress(context));

    extras.tidyAction->trigger();
    EXPECT_EQ(proxies(), (std::vector<std::string>{working.address(), "127.0.0.1:1",
                                                   working.address(), "c:3"}));
    EXPECT_EQ(listStore.cellText(3, 0), "4");
    EXPECT_EQ(window->状态条1->paneText(3), QStringLiteral("4"));
    EXPECT_EQ(window->状态条1->paneText(1), text("列表已整理：去掉 1 行，改写 1 行"));
    extras.dedupeAction->trigger();
    EXPECT_EQ(proxies(), (std::vector<std::string>{working.address(), "127.0.0.1:1", "c:3"}));
    EXPECT_EQ(window->状态条1->paneText(1), text("已去除 1 个重复代理"));
    runToCompletion(); // the finished run holds its workers: the commands still work
    ASSERT_EQ(listStore.status(1), RowStatus::Failed);
    extras.deleteFailedAction->trigger();
    EXPECT_EQ(proxies(), (std::vector<std::string>{working.address()}));
    QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止

    importFile(listFile("more.txt", {"c:3", "a:1", "b:2", "d:4"}));
    port.deliverFrame();
    window->viewModel().sort(1, Qt::AscendingOrder); // the working one (127.…), a, b, c, d
    window->超级列表框1->selectRow(1);
    QTest::keyClick(window->超级列表框1, Qt::Key_Delete);
    port.deliverFrame();
    EXPECT_EQ(proxies(), (std::vector<std::string>{working.address(), "c:3", "b:2", "d:4"}));
    EXPECT_EQ(window->viewModel().rowCount(), 4);
    EXPECT_EQ(window->viewModel().index(1, 1).data().toString(), text("b:2"));
}

// Both rechecks are runs of their own rows only: 按钮1 reads 停止 and the caption counts them.
TEST_F(ListMenuAndKeysTest, RechecksRunOverTheFailedAndUncheckedOrTheSelectedRowsOnly)
{
    const QString caption = window->windowTitle();
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer refusing(Behaviour::refuse());
    importFile(listFile("recheck.txt", {working.address(), refusing.address(), working.address(),
                                        working.address(), refusing.address()}));
    finish(0, RowStatus::Working, "", 5);
    finish(1, RowStatus::Failed, "refused", 5);
    finish(3, RowStatus::Working, "", 5);
    port.setThreadCountText("2");
    auto runOf = [&](QAction* item) {
        item->trigger();
        EXPECT_EQ(window->按钮1->text(), text("停止"));
        port.waitServing([] { return completionBox() != nullptr; });
        extras.progress->refresh();
        QString title = window->windowTitle();
        completionBox()->close();
        QTest::mouseClick(window->按钮1, Qt::LeftButton); // 停止
        return title;
    };

    // Rows 1, 2 and 4: one working proxy among them, and the two found working before left alone.
    EXPECT_EQ(runOf(extras.recheckFailedAction), text("[3/3 · 可用 1] ") + caption);
    EXPECT_EQ(working.requests().size(), 1U);
    EXPECT_EQ(listStore.status(2), RowStatus::Working);
    EXPECT_EQ(listStore.status(4), RowStatus::Failed);

    window->超级列表框1->selectRow(3);
    window->超级列表框1->selectionModel()->select(
        window->viewModel().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(runOf(extras.recheckSelectedAction), text("[2/2 · 可用 2] ") + caption);
    EXPECT_EQ(working.requests().size(), 3U);

    window->超级列表框1->clearSelection();
    QString said;
    QTimer::singleShot(0, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->close();
        }
    });
    extras.recheckSelectedAction->trigger();
    EXPECT_EQ(said, text("没有要验证的代理。"));
    EXPECT_EQ(window->按钮1->text(), text("开始"));
    EXPECT_EQ(working.requests().size(), 3U);
}

// 打开结果文件夹 hands the result file's folder to the file manager; when none can be opened, a
// box tells where the file is.
TEST_F(ListMenuAndKeysTest, ResultFolderItemOpensTheFolderOrTellsWhereItIs)
{
    context.resultDirectory = "/home/user/.local/share/proxyverify/";
    std::vector<QUrl> asked;
    bool managerThere = false;
    extras.setFolderOpener([&](const QUrl& url) {
        asked.push_back(url);
        return managerThere;
    });
    extras.resultFolderAction->trigger();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0],
              QUrl::fromLocalFile(QStringLiteral("/home/user/.local/share/proxyverify/")));
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0], text("无法打开文件管理器。可用代理保存在：/home/user/.local/share/"
                               "proxyverify/可用代理.txt"));

    managerThere = true;
    extras.resultFolderAction->trigger();
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_EQ(notices.size(), 1U);
}

// The list is cleared and imported again while the run's checks are held by a pause: once the run
// goes on, the new rows stay unchecked in the list and in the export of working proxies, while the
// old rows' working proxies are in the result file and pane 5.
TEST_F(ListMenuAndKeysTest, ClearAndImportDuringAPausedRunLeaveTheNewRowsUnchecked)
{
    ScriptedServer working(Behaviour::workingProxy());
    ScriptedServer imported(Behaviour::workingProxy());
    importFile(listFile("old.txt", {working.address(), working.address()}));
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 暂停
    QTest::mouseClick(window->按钮1, Qt::LeftButton); // 开始
    port.waitServing([&] { return context.state.progress.counts().posted == 2; });
    window->clearAction->trigger();
    importFile(listFile("new.txt", {imported.address(), imported.address()}));
    QTest::mouseClick(window->按钮2, Qt::LeftButton); // 继续
    port.waitServing([] { return completionBox() != nullptr; });
    completionBox()->close();

    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(listStore.status(row), RowStatus::Waiting) << row;
    EXPECT_TRUE(imported.requests().empty());
    EXPECT_EQ(window->状态条1->paneText(5), QStringLiteral("2"));
    savePath = QString::fromStdString(scratch.path().string() + "/working.txt");
    extras.exportWorkingAction->trigger();
    EXPECT_EQ(readFile(savePath.toStdString()), "");
    EXPECT_EQ(readFile(scratch.path().string() + "/" + RESULT_FILE_NAME),
              working.address() + "\r\n" + working.address() + "\r\n");
}

} // namespace
