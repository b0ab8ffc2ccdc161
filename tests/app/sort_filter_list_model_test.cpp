// The list view's order: sorting and filtering over the list, with the engine still addressing
// rows by their list index, and a model that stays consistent while many threads change rows.
#include "app/window/sort_filter_list_model.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "tests/app/window_test_support.h"
#include "tests/support/case_name.h"
#include "verify/list/row_status.h"
#include "verify/text/system_texts.h"

namespace {

constexpr int32_t STATUS = 2;

// The model tester reports through Qt's warnings; each one is a broken promise of the model.
class ModelTesterWarnings {
  public:
    ModelTesterWarnings() { s_previous = qInstallMessageHandler(&ModelTesterWarnings::handle); }
    ~ModelTesterWarnings() { qInstallMessageHandler(s_previous); }
    ModelTesterWarnings(const ModelTesterWarnings&) = delete;
    ModelTesterWarnings& operator=(const ModelTesterWarnings&) = delete;

    static std::vector<std::string> taken()
    {
        std::lock_guard lock(s_lock);
        return s_messages;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && std::string(context.category) == "qt.modeltest") {
            std::lock_guard lock(s_lock);
            s_messages.push_back(message.toStdString());
            return;
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_messages;
};

struct FixtureRow {
    std::string number;
    std::string proxy;
    RowStatus status;
};

class SortFilterListModelTest : public testing::Test, protected ShownWindow {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ready);
        port.setPassInterval(std::chrono::nanoseconds(0));
    }

    // Rows of {number, proxy, status}, appended to the list.
    void addRows(const std::vector<FixtureRow>& fixtureRows)
    {
        for (const FixtureRow& cells : fixtureRows) {
            const int32_t row = port.rowStore().appendRow({}, {});
            port.rowStore().setCellText(row, NUMBER_COLUMN, cells.number);
            port.rowStore().setCellText(row, PROXY_COLUMN, cells.proxy);
            port.rowStore().setStatus(row, cells.status);
        }
        port.processPendingEvents();
        port.deliverFrame();
    }
    // The list rows in the order the view shows them.
    std::vector<int> shownRows()
    {
        SortFilterListModel& view = window->viewModel();
        std::vector<int> listRows;
        for (int row = 0; row < view.rowCount(); ++row)
            listRows.push_back(view.mapToSource(view.index(row, 0)).row());
        return listRows;
    }
    SortFilterListModel& view() { return window->viewModel(); }
};

// Two imports (numbers start again), ties in every column, one row with no number.
const std::vector<FixtureRow> FIXTURE = {
    {"1", "b:1", RowStatus::Failed},  {"2", "a:1", RowStatus::Working},
    {"3", "c:1", RowStatus::Waiting}, {"1", "a:1", RowStatus::Checking},
    {"2", "d:1", RowStatus::Working}, {"x", "b:0", RowStatus::Failed},
};

struct OrderCase {
    const char* name;
    int column;
    Qt::SortOrder order;
    StatusFilter filter;
    std::vector<int> rows;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrderTest : public SortFilterListModelTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, ShowsTheListRowsInTheirOrder)
{
    addRows(FIXTURE);
    view().setStatusFilter(GetParam().filter);
    view().sort(GetParam().column, GetParam().order);
    EXPECT_EQ(shownRows(), GetParam().rows);
    for (int row = 0; row < view().rowCount(); ++row) {
        const QModelIndex cell = view().index(row, 1);
        EXPECT_EQ(cell.data(), window->listModel().index(shownRows()[row], 1).data());
        EXPECT_EQ(view().mapFromSource(view().mapToSource(cell)), cell);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OrderTest,
    testing::Values(
        OrderCase{"ListOrder", -1, Qt::AscendingOrder, StatusFilter::All, {0, 1, 2, 3, 4, 5}},
        OrderCase{"NumberTiesKeepListOrderNoNumberLast",
                  0,
                  Qt::AscendingOrder,
                  StatusFilter::All,
                  {0, 3, 1, 4, 2, 5}},
        OrderCase{
            "NumberDescending", 0, Qt::DescendingOrder, StatusFilter::All, {5, 2, 1, 4, 0, 3}},
        OrderCase{"ProxyByText", 1, Qt::AscendingOrder, StatusFilter::All, {1, 3, 5, 0, 2, 4}},
        OrderCase{
            "StatusByLifeOfARow", 2, Qt::AscendingOrder, StatusFilter::All, {2, 3, 1, 4, 0, 5}},
        OrderCase{"FailedOnly", -1, Qt::AscendingOrder, StatusFilter::Failed, {0, 5}},
        OrderCase{"WorkingSortedByProxyDescending",
                  1,
                  Qt::DescendingOrder,
                  StatusFilter::Working,
                  {4, 1}},
        OrderCase{"NoRowOfTheStatus", 0, Qt::AscendingOrder, StatusFilter::Waiting, {2}}),
    testbed::CaseName());

// Working proxies graded by a judge and placed by a database sort by grade, country and network,
// and a grade filters them; rows without findings sort behind.
TEST_F(SortFilterListModelTest, FindingsSortAndGradesFilter)
{
    addRows(FIXTURE);
    const auto graded = [&](int32_t row, Anonymity grade, const char* country, uint32_t asn) {
        ProxyFindings found;
        found.anonymity = grade;
        found.countryCode = country;
        found.asn = asn;
        ASSERT_TRUE(port.rowStore().endCheck(port.rowStore().rowToCheck(row).row,
                                             {RowStatus::Working, "ok", 1, "", found}));
    };
    graded(1, Anonymity::Elite, "DE", 3320);
    graded(4, Anonymity::Transparent, "CN", 4134);
    graded(0, Anonymity::Anonymous, "US", 7018);
    port.processPendingEvents();
    port.deliverFrame();

    view().sort(ANONYMITY_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(shownRows(), (std::vector<int>{4, 0, 1, 2, 3, 5}));
    const auto firstThree = [&] {
        const std::vector<int> rows = shownRows();
        return std::vector<int>(rows.begin(), rows.begin() + 3);
    };
    view().sort(COUNTRY_COLUMN, Qt::DescendingOrder);
    EXPECT_EQ(firstThree(), (std::vector<int>{0, 1, 4}));
    view().sort(NETWORK_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(firstThree(), (std::vector<int>{1, 4, 0}));
    view().setStatusFilter(StatusFilter::Elite);
    EXPECT_EQ(shownRows(), (std::vector<int>{1}));
    EXPECT_EQ(view().index(0, COUNTRY_COLUMN).data().toString(), QStringLiteral("DE"));
    EXPECT_EQ(view().index(0, NETWORK_COLUMN).data().toString(), QStringLiteral("AS3320"));
}

// 耗时 shows the last check's milliseconds and sorts by their number ("95" before "1200"), rows
// never checked and a check that sent nothing shown empty and behind; a check that ends again
// moves its row at the next reorder.
TEST_F(SortFilterListModelTest, TimeColumnShowsTheLastChecksMillisecondsAndSortsByNumber)
{
    addRows(FIXTURE);
    const auto ended = [&](int32_t row, RowStatus status, int32_t milliseconds) {
        ASSERT_TRUE(port.rowStore().endCheck(port.rowStore().rowToCheck(row).row,
                                             {status, "ok", milliseconds, "", std::nullopt}));
    };
    ended(0, RowStatus::Failed, 1200);
    ended(1, RowStatus::Working, 95);
    ended(4, RowStatus::Working, 300);
    ended(5, RowStatus::Failed, NO_MILLISECONDS);
    port.processPendingEvents();
    port.deliverFrame();
    const auto timeText = [&](int row) {
        return window->listModel().index(row, TIME_COLUMN).data().toString();
    };
    EXPECT_EQ(timeText(0), QStringLiteral("1200"));
    EXPECT_EQ(timeText(1), QStringLiteral("95"));
    EXPECT_EQ(timeText(2), QString());
    EXPECT_EQ(timeText(5), QString());

    view().sort(TIME_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 4, 0, 2, 3, 5}));
    EXPECT_EQ(view().index(0, TIME_COLUMN).data().toString(), QStringLiteral("95"));
    view().sort(TIME_COLUMN, Qt::DescendingOrder);
    EXPECT_EQ(shownRows(), (std::vector<int>{2, 3, 5, 0, 4, 1}));

    view().sort(TIME_COLUMN, Qt::AscendingOrder);
    ended(0, RowStatus::Working, 40);
    port.deliverFrame();
    EXPECT_TRUE(view().reorderPending());
    view().reorderNow();
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 1, 4, 2, 3, 5}));
}

TEST_F(SortFilterListModelTest, HeaderClicksSortUpDownThenBackToListOrder)
{
    addRows(FIXTURE);
    port.rowStore().setSelection(2);
    QHeaderView* header = window->超级列表框1->horizontalHeader();
    const QPoint status(header->sectionViewportPosition(STATUS) + 10, header->height() / 2);
    const std::vector<std::vector<int>> expected = {
        {2, 3, 1, 4, 0, 5}, {0, 5, 1, 4, 3, 2}, {0, 1, 2, 3, 4, 5}};
    for (const std::vector<int>& order : expected) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, status);
        EXPECT_EQ(shownRows(), order);
        // The engine's rows and its selection are those of the list, wherever they are shown.
        EXPECT_EQ(port.rowStore().selection(), 2);
        EXPECT_EQ(port.rowStore().cellText(2, 1), "c:1");
    }
}

TEST_F(SortFilterListModelTest, ChangesReachTheOrderAtTheNextReorderAndTheSelectionFollows)
{
    addRows(FIXTURE);
    view().sort(STATUS, Qt::AscendingOrder);
    port.rowStore().setSelection(2); // 等待操作: shown first
    port.rowStore().makeRowVisible(2);
    port.rowStore().setStatus(2, RowStatus::Failed);
    port.deliverFrame();
    // The cell shows at once, the order waits.
    EXPECT_EQ(view().index(0, STATUS).data(), window->listModel().index(2, STATUS).data());
    EXPECT_TRUE(view().reorderPending());
    view().reorderNow();
    EXPECT_EQ(shownRows(), (std::vector<int>{3, 1, 4, 0, 2, 5}));
    EXPECT_EQ(port.rowStore().selection(), 2);
    EXPECT_EQ(window->超级列表框1->currentIndex().row(), 4);

    // A row that the filter hides is selected nowhere in the view; the engine's selection is
    // still that row of the list.
    view().setStatusFilter(StatusFilter::Working);
    EXPECT_FALSE(window->超级列表框1->selectionModel()->hasSelection());
    EXPECT_EQ(port.rowStore().selection(), 2);
    port.rowStore().setSelection(0);
    port.deliverFrame();
    EXPECT_FALSE(window->超级列表框1->selectionModel()->hasSelection());
    EXPECT_EQ(port.rowStore().selection(), 0);
    port.rowStore().setSelection(1);
    port.deliverFrame();
    EXPECT_EQ(port.rowStore().selection(), 1);
    EXPECT_EQ(window->超级列表框1->currentIndex().row(), 0);

    // Rows appended while sorted wait at the end (or unshown) until the reorder.
    addRows({{"9", "e:1", RowStatus::Working}, {"9", "f:1", RowStatus::Failed}});
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 4, 6}));
    view().sort(1, Qt::DescendingOrder);
    EXPECT_EQ(shownRows(), (std::vector<int>{6, 4, 1}));

    port.rowStore().clear();
    port.deliverFrame();
    EXPECT_EQ(view().rowCount(), 0);
    addRows({{"1", "g:1", RowStatus::Working}});
    EXPECT_EQ(shownRows(), (std::vector<int>{0}));
}

// Eight threads change statuses through the window port while the view is sorted, filtered,
// sorted again and the list grows and is cleared; the testers check every signal the view's model
// and the list model under it send.
TEST_F(SortFilterListModelTest, StaysConsistentWhileManyThreadsChangeRows)
{
    ModelTesterWarnings warnings;
    QAbstractItemModelTester tester(&view(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // The list model under it too: its rows arrive in batches, one announcement per frame.
    QAbstractItemModelTester sourceTester(view().sourceModel(),
                                          QAbstractItemModelTester::FailureReportingMode::Warning);
    constexpr int ROWS = 300;
    constexpr int THREADS = 8;
    constexpr int CHANGES = 400;
    std::vector<FixtureRow> fixtureRows;
    fixtureRows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        fixtureRows.push_back(
            {std::to_string(ROWS - i), "p" + std::to_string(i % 17), RowStatus::Waiting});
    addRows(fixtureRows);

    std::atomic<int> running{THREADS};
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < CHANGES; ++i) {
                const auto row = static_cast<int32_t>(random() % ROWS);
                port.rowStore().setStatus(row, ALL_ROW_STATUSES[random() % ROW_STATUS_COUNT]);
                if (i % 50 == 0)
                    port.rowStore().setSelection(row);
            }
            --running;
        });
    }
    const std::vector<std::pair<int, StatusFilter>> views = {
        {STATUS, StatusFilter::All}, {0, StatusFilter::Failed},       {-1, StatusFilter::Working},
        {1, StatusFilter::Checking}, {STATUS, StatusFilter::Waiting}, {-1, StatusFilter::All}};
    std::size_t next = 0;
    while (running.load() > 0) {
        const auto [column, filter] = views[next++ % views.size()];
        view().setStatusFilter(filter);
        view().sort(column, next % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        port.waitServing([&] { return running.load() == 0 || next % 3 != 0; });
        QTest::qWait(1);
        view().reorderNow();
    }
    for (std::thread& thread : threads)
        thread.join();
    port.processPendingEvents();

    view().setStatusFilter(StatusFilter::Failed);
    view().sort(STATUS, Qt::AscendingOrder);
    std::vector<int> failed;
    for (int32_t row = 0; row < ROWS; ++row) {
        if (port.rowStore().status(row) == RowStatus::Failed)
            failed.push_back(row);
    }
    EXPECT_EQ(shownRows(), failed);
    port.rowStore().clear();
    port.deliverFrame();
    EXPECT_EQ(view().rowCount(), 0);
    EXPECT_EQ(ModelTesterWarnings::taken(), std::vector<std::string>{});
}

} // namespace
