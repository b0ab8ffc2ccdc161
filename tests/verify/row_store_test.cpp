// The list's rows as every thread shares them: whole texts and ordered changes under concurrent
// writers and readers, what a frame takes, and a clear under writers.
#include "verify/list/row_store.h"

#include "verify/list/row_status.h"

#include "tests/support/case_name.h"
#include "tests/support/row_writers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

RowStore& storeWithRows(RowStore& store, int32_t rows)
{
    for (int32_t i = 0; i < rows; ++i)
        (void)store.appendRow({}, std::to_string(i));
    return store;
}

// Version v of a cell: its length tells v modulo 97 and its letter v modulo 26, so a text tells
// its version below 97 * 26, and a torn or mixed text tells none.
constexpr int32_t MAX_VERSION = 97 * 26 - 1;

std::string versionText(int32_t v)
{
    return std::string(static_cast<std::size_t>(1 + v % 97), static_cast<char>('a' + v % 26));
}

// The version whose text this is, or -1.
int32_t versionOf(const std::string& text)
{
    if (text.empty() || text.find_first_not_of(text[0]) != std::string::npos)
        return -1;
    for (int32_t v = static_cast<int32_t>(text.size()) - 1; v <= MAX_VERSION; v += 97) {
        if (versionText(v) == text)
            return v;
    }
    return -1;
}

// Writers each own some rows and count up their versions, publishing each one after it is set;
// readers, on other threads, must see whole texts and never a version older than the one
// published before their read. A view thread takes the changes meanwhile.
TEST(RowStoreTest, ConcurrentWritersAndReadersSeeWholeTextsAndEveryEarlierChange)
{
    constexpr int32_t ROWS = 64;
    constexpr int WRITERS = 8;
    constexpr int READERS = 4;
    constexpr int32_t VERSIONS = 2000;
    static_assert(VERSIONS <= MAX_VERSION);
    RowStore store;
    std::atomic<int> notified{0};
    store.setChangeListener([&](int32_t) { notified.fetch_add(1, std::memory_order_relaxed); });
    storeWithRows(store, ROWS);
    (void)store.takeChanges();

    std::vector<std::atomic<int32_t>> published(ROWS);
    std::atomic<int> writersLeft{WRITERS};
    std::latch start(WRITERS + READERS + 1);
    std::vector<std::thread> threads;
    threads.reserve(WRITERS + READERS);
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            for (int32_t v = 1; v <= VERSIONS; ++v) {
                for (int32_t row = w; row < ROWS; row += WRITERS) {
                    store.setCellText(row, NUMBER_COLUMN, versionText(v));
                    published[row].store(v, std::memory_order_release);
                }
                store.setSelection(w);
                store.makeRowVisible(w);
                store.setRowInfo(w, versionText(v));
            }
            writersLeft.fetch_sub(1);
        });
    }
    std::atomic<int> badReads{0};
    for (int r = 0; r < READERS; ++r) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            while (writersLeft.load() > 0) {
                for (int32_t row = 0; row < ROWS; ++row) {
                    const int32_t before = published[row].load(std::memory_order_acquire);
                    const std::string text = store.cellText(row, NUMBER_COLUMN);
                    if (before == 0 && text.empty())
                        continue;
                    if (versionOf(text) < before)
                        badReads.fetch_add(1);
                }
                const int32_t selected = store.selection();
                if (selected < -1 || selected >= WRITERS) // -1 until the first is set
                    badReads.fetch_add(1);
                const std::string info = store.rowInfo(0);
                if (!info.empty() && versionOf(info) < 0)
                    badReads.fetch_add(1);
            }
        });
    }
    std::atomic<int> badFrames{0};
    threads.emplace_back([&] {
        start.arrive_and_wait();
        while (writersLeft.load() > 0) {
            const RowChanges changes = store.takeChanges();
            int32_t last = -2;
            for (const RowSpan& span : changes.changedSpans) {
                if (span.first <= last + 1 || span.last < span.first || span.last >= ROWS)
                    badFrames.fetch_add(1);
                last = span.last;
            }
            if (changes.scrollTarget &&
                (*changes.scrollTarget < 0 || *changes.scrollTarget >= WRITERS))
                badFrames.fetch_add(1);
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(badFrames.load(), 0);
    for (int32_t row = 0; row < ROWS; ++row)
        EXPECT_EQ(store.cellText(row, NUMBER_COLUMN), versionText(VERSIONS)) << row;
    EXPECT_EQ(store.cellText(ROWS - 1, PROXY_COLUMN), std::to_string(ROWS - 1));
    EXPECT_GT(notified.load(), 0);
}

// A read made after a change on another thread, ordered by a handshake, sees that change: the
// store needs no round trip for it to be there.
TEST(RowStoreTest, AReadSeesTheChangeMadeBeforeIt)
{
    RowStore store;
    storeWithRows(store, 3);
    for (int round = 0; round < 500; ++round) {
        const std::string text = versionText(round);
        std::atomic<bool> written{false};
        std::thread writer([&] {
            store.setCellText(round % 3, NUMBER_COLUMN, text);
            store.setSelection(round % 3);
            written.store(true, std::memory_order_release);
        });
        while (!written.load(std::memory_order_acquire))
            std::this_thread::yield();
        ASSERT_EQ(store.cellText(round % 3, NUMBER_COLUMN), text);
        ASSERT_EQ(store.selection(), round % 3);
        writer.join();
    }
}

struct FrameCase {
    const char* name;
    std::vector<int32_t> changedRows; // cells changed, in this order
    std::vector<RowSpan> spans;
};

class RowStoreFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(RowStoreFrameTest, ChangedRowsComeAsTheFewestSpans)
{
    RowStore store;
    storeWithRows(store, 20);
    (void)store.takeChanges();
    for (const int32_t row : GetParam().changedRows)
        store.setStatus(row, RowStatus::Failed);
    const RowChanges changes = store.takeChanges();
    EXPECT_EQ(changes.changedSpans, GetParam().spans);
    EXPECT_TRUE(store.takeChanges().changedSpans.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowStoreFrameTest,
    testing::Values(FrameCase{"None", {}, {}}, FrameCase{"One", {7}, {{7, 7}}},
                    FrameCase{"RepeatedRow", {7, 7, 7}, {{7, 7}}},
                    FrameCase{"Neighbours", {5, 3, 4}, {{3, 5}}},
                    FrameCase{"Apart", {9, 3, 4, 3, 12}, {{3, 4}, {9, 9}, {12, 12}}},
                    FrameCase{"MissingRowsIgnored", {-1, 20, 400, 0}, {{0, 0}}},
                    FrameCase{"FirstToLast", {19, 0, 10}, {{0, 0}, {10, 10}, {19, 19}}}),
    testbed::CaseName());

TEST(RowStoreTest, AFrameTakesNewRowsWholeAndTheNewestSelectionAndScrollTarget)
{
    RowStore store;
    storeWithRows(store, 2);
    RowChanges first = store.takeChanges();
    EXPECT_EQ(first.shownRows, 0);
    EXPECT_EQ(first.rowCount, 2);
    EXPECT_TRUE(first.changedSpans.empty()); // new rows come whole, not as changes

    storeWithRows(store, 3);
    store.setCellText(0, NUMBER_COLUMN, "a");
    store.setCellText(4, NUMBER_COLUMN, "b"); // not shown yet
    store.setSelection(3);
    store.setSelection(1);
    store.setSelection(9); // no such row: changes nothing
    store.makeRowVisible(4);
    store.makeRowVisible(2);
    store.makeRowVisible(-1);
    const RowChanges second = store.takeChanges();
    EXPECT_EQ(second.shownRows, 2);
    EXPECT_EQ(second.rowCount, 5);
    EXPECT_EQ(second.changedSpans, (std::vector<RowSpan>{{0, 0}}));
    EXPECT_EQ(second.selection, 1);
    EXPECT_EQ(second.scrollTarget, 2);
    EXPECT_EQ(store.cellText(4, NUMBER_COLUMN), "b");

    store.setSelection(-1);
    EXPECT_EQ(store.selection(), -1);
    EXPECT_EQ(store.takeChanges().selection, -1);
    store.setSelection(2);
    store.noteShownSelection(4); // the user's choice, newer and already shown
    EXPECT_EQ(store.selection(), 4);
    const RowChanges third = store.takeChanges();
    EXPECT_FALSE(third.selection.has_value());
    EXPECT_FALSE(third.scrollTarget.has_value());
}

TEST(RowStoreTest, InfoTextEndsAtItsFirstZeroByteAndAnEmptyOneRemovesIt)
{
    RowStore store;
    storeWithRows(store, 1);
    store.setRowInfo(0, std::string("why\0rest", 8));
    EXPECT_EQ(store.rowInfo(0), "why");
    store.setRowInfo(0, "");
    EXPECT_EQ(store.rowInfo(0), "");
    store.setRowInfo(1, "no such row");
    EXPECT_EQ(store.rowInfo(1), "");
}

// Writers go on changing rows, the selection and the scroll target while the list is cleared
// under them: from the clear on nothing changes, and a frame has nothing to show.
TEST(RowStoreTest, ClearUnderWritersLeavesNothingOfTheGoneRows)
{
    constexpr int32_t ROWS = 100;
    RowStore store;
    storeWithRows(store, ROWS);
    (void)store.takeChanges();
    testbed::RowWriters writers(4, ROWS, [&](int32_t row) {
        store.setSelection(row);
        store.setStatus(row, RowStatus::Checking);
        store.setRowInfo(row, "info");
        store.makeRowVisible(store.selection());
        store.setStatus(row, RowStatus::Failed);
    });
    const auto waitRounds = [&](int64_t more) {
        const auto done = writers.afterMore(more);
        while (!done())
            std::this_thread::yield();
    };
    waitRounds(1000);
    store.clear();
    waitRounds(1000);
    const RowChanges changes = store.takeChanges();
    EXPECT_EQ(changes.rowCount, 0);
    EXPECT_TRUE(changes.changedSpans.empty());
    EXPECT_FALSE(changes.selection.has_value());
    EXPECT_FALSE(changes.scrollTarget.has_value());
    EXPECT_EQ(store.itemCount(), 0);
    EXPECT_EQ(store.selection(), -1);
    EXPECT_EQ(store.cellText(0, STATUS_COLUMN), "");
    EXPECT_EQ(store.rowInfo(0), "");

    // Rows imported after the clear are written again by the same writers.
    storeWithRows(store, 2);
    while (store.cellText(0, STATUS_COLUMN).empty() || store.cellText(1, STATUS_COLUMN).empty())
        std::this_thread::yield();
    writers.stop();
    EXPECT_EQ(store.itemCount(), 2);
    EXPECT_EQ(store.cellText(0, PROXY_COLUMN), "0");
}

} // namespace

namespace {

RowOutcome failedOutcome(int32_t milliseconds, const std::string& info)
{
    return {RowStatus::Failed, "refused", milliseconds, info, std::nullopt};
}

} // namespace

// A row is typed: a check's begin and end change its status, and the end leaves its reason code,
// time and tip together.
TEST(RowStoreTest, TheStatusIsTypedAndACheckLeavesItsFactsTogether)
{
    RowStore store;
    storeWithRows(store, 1);
    EXPECT_EQ(store.status(0), RowStatus::Waiting);
    EXPECT_FALSE(store.status(1).has_value());

    const RowRef row = store.rowToCheck(0).row;
    ASSERT_TRUE(store.beginCheck(row));
    EXPECT_EQ(store.status(0), RowStatus::Checking);
    EXPECT_EQ(store.selection(), 0);
    ASSERT_TRUE(store.endCheck(row, failedOutcome(1234, "why")));
    const RowFacts facts = store.facts(0);
    EXPECT_EQ(facts.status, RowStatus::Failed);
    EXPECT_STREQ(facts.reasonCode, "refused");
    EXPECT_EQ(facts.milliseconds, 1234);
    EXPECT_EQ(facts.info, "why");
}

// A read of many rows gives each row of the range that exists once, in order, with its own
// facts, across the pieces it reads under one hold of the lock.
TEST(RowStoreTest, AReadOfManyRowsGivesEachExistingRowOfItsRangeOnceInOrder)
{
    constexpr int32_t ROWS = 10'000;
    RowStore store;
    storeWithRows(store, ROWS);
    for (int32_t row = 0; row < ROWS; row += 3)
        ASSERT_TRUE(store.endCheck(store.rowToCheck(row).row, failedOutcome(row, "why")));
    struct Range {
        int32_t first;
        int32_t last;
        int32_t readFirst; // the rows expected: readFirst up to readLast, not included
        int32_t readLast;
    };
    const Range ranges[] = {
        {0, ROWS, 0, ROWS}, {4095, 8193, 4095, 8193},
        {-5, 3, 0, 3},      {9990, ROWS + 50, 9990, ROWS},
        {7, 7, 7, 7},       {ROWS, ROWS + 1, ROWS, ROWS},
    };
    for (const Range& range : ranges) {
        int32_t expected = range.readFirst;
        store.readRows(range.first, range.last, [&](int32_t row, const RowStore::RowView& view) {
            ASSERT_EQ(row, expected) << range.first << ".." << range.last;
            const bool checked = row % 3 == 0;
            EXPECT_EQ(view.cellText(PROXY_COLUMN), std::to_string(row));
            EXPECT_EQ(view.status(), checked ? RowStatus::Failed : RowStatus::Waiting);
            EXPECT_EQ(view.milliseconds(), checked ? row : NO_MILLISECONDS);
            EXPECT_EQ(view.findings(), nullptr);
            ++expected;
        });
        EXPECT_EQ(expected, range.readLast) << range.first << ".." << range.last;
    }
}

// What a check read before a clear addresses the old list: it writes nothing into rows imported
// after the clear, also where their indexes match, and a row that was missing when it was read
// never matches a row that comes later.
TEST(RowStoreTest, AReadOfAnEarlierGenerationWritesNothingIntoTheNewRows)
{
    RowStore store;
    storeWithRows(store, 2);
    const RowToCheck before = store.rowToCheck(0);
    EXPECT_EQ(before.proxy, "0");
    EXPECT_EQ(before.row.generation, store.generation());
    const RowToCheck missing = store.rowToCheck(5);
    EXPECT_EQ(missing.proxy, "");
    EXPECT_EQ(missing.row.generation, NO_GENERATION);

    store.clear();
    EXPECT_NE(store.generation(), before.row.generation);
    storeWithRows(store, 6);
    (void)store.takeChanges();
    EXPECT_FALSE(store.beginCheck(before.row));
    EXPECT_FALSE(store.setStatus(before.row, RowStatus::Checking));
    EXPECT_FALSE(store.endCheck(before.row, failedOutcome(10, "stale")));
    EXPECT_FALSE(store.endCheck(missing.row, failedOutcome(10, "stale")));
    for (int32_t row = 0; row < 6; ++row) {
        EXPECT_EQ(store.status(row), RowStatus::Waiting) << row;
        EXPECT_EQ(store.facts(row).info, "") << row;
    }
    EXPECT_EQ(store.selection(), -1);
    const RowChanges changes = store.takeChanges();
    EXPECT_TRUE(changes.changedSpans.empty());
    EXPECT_FALSE(changes.scrollTarget.has_value());

    const RowRef now = store.rowToCheck(0).row;
    EXPECT_TRUE(store.endCheck(now, failedOutcome(10, "fresh")));
    EXPECT_EQ(store.facts(0).info, "fresh");
}

namespace {

// What the open-file budget reads of a list: whether any of its proxies is named by host, kept
// as rows come, change and go, however they came in.
TEST(RowStoreTest, KnowsWhetherAnyProxyNeedsANameLookedUp)
{
    RowStore store;
    EXPECT_FALSE(store.anyNeedsLookUp());
    (void)store.appendRow("1", "127.0.0.1:8080");
    (void)store.appendRow("2", "");
    (void)store.appendRow("3", "[::1]:80");
    EXPECT_FALSE(store.anyNeedsLookUp());
    (void)store.appendRow("4", "proxy.example:3128");
    EXPECT_TRUE(store.anyNeedsLookUp());
    store.setCellText(3, PROXY_COLUMN, "10.0.0.1:3128");
    EXPECT_FALSE(store.anyNeedsLookUp());
    store.setCellText(1, PROXY_COLUMN, "socks5://user:pw@name.example:1080");
    EXPECT_TRUE(store.anyNeedsLookUp());
    store.clear();
    EXPECT_FALSE(store.anyNeedsLookUp());
}

// A watcher hears of each change with the row it concerns (many rows at once for a clear), and of
// each read of a row to check it; the view learns of a clear with its next changes, as a reset.
TEST(RowStoreTest, WatchersHearOfChangesReadsAndClears)
{
    RowStore store;
    std::vector<int32_t> changed;
    std::vector<int32_t> read;
    store.setChangeListener([&](int32_t row) { changed.push_back(row); });
    store.setCheckReadListener([&](int32_t row) { read.push_back(row); });
    (void)store.appendRow("1", "a:1");
    (void)store.appendRow("2", "b:2");
    (void)store.takeChanges();
    const RowRef row = store.rowToCheck(1).row;
    (void)store.rowToCheck(5);
    ASSERT_TRUE(store.beginCheck(row));
    store.clear();
    (void)store.appendRow("1", "c:3");
    EXPECT_EQ(changed, (std::vector<int32_t>{0, 1, 1, RowStore::MANY_ROWS, 0}));
    EXPECT_EQ(read, (std::vector<int32_t>{1, 5}));

    const RowChanges changes = store.takeChanges();
    EXPECT_TRUE(changes.cleared);
    EXPECT_EQ(changes.shownRows, 0);
    EXPECT_EQ(changes.rowCount, 1);
    EXPECT_TRUE(changes.changedSpans.empty());
    EXPECT_FALSE(store.takeChanges().cleared);
}

} // namespace
