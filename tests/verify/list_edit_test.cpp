// The row commands' plans and the reshape that makes them: what each removes, rewrites and
// numbers, that nothing read before a reshape writes into the rows after it, the look-up count,
// the view's reset, and a plan refused once the list has changed.
#include "verify/list/list_edit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "verify/list/row_store.h"

namespace {

RowOutcome outcome(RowStatus status, const char* info)
{
    return {status, "code", 42, info, std::nullopt};
}

// The rows' "序号" and "代理" as "1 a:1".
std::vector<std::string> cells(const RowStore& store)
{
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(store.itemCount()));
    for (int32_t row = 0; row < store.itemCount(); ++row)
        all.push_back(store.cellText(row, NUMBER_COLUMN) + " " + store.cellText(row, PROXY_COLUMN));
    return all;
}

void fill(RowStore& store, const std::vector<std::string>& proxies)
{
    int number = 0;
    for (const std::string& proxy : proxies)
        (void)store.appendRow(std::to_string(++number), proxy);
}

bool make(RowStore& store, std::unique_ptr<ListEditPlan> plan)
{
    // A deadline already past: the plan still gets through, a piece at a time.
    while (!plan->step(std::chrono::steady_clock::now() - std::chrono::seconds(1))) {
    }
    return store.reshape(plan->take());
}

TEST(ListEditTest, EachPlanRemovesRewritesAndNumbersItsRows)
{
    struct Case {
        const char* name;
        std::unique_ptr<ListEditPlan> (*plan)(const RowStore&);
        std::vector<std::string> after;
    };
    const std::vector<std::string> list = {"a:1", "# 我的代理", "b:2 # 香港", "a:1",
                                           "",    "c 3",        "b:2 # 香港"};
    const Case cases[] = {
        {"failed",
         RemoveFailedPlan,
         {"2 # 我的代理", "3 b:2 # 香港", "5 ", "6 c 3", "7 b:2 # 香港"}},
        {"repeats", RemoveRepeatsPlan, {"1 a:1", "2 # 我的代理", "3 b:2 # 香港", "5 ", "6 c 3"}},
        {"tidy", TidyPlan, {"1 a:1", "2 b:2", "3 a:1", "4 c:3", "5 b:2"}},
    };
    for (const Case& c : cases) {
        RowStore store;
        fill(store, list);
        ASSERT_TRUE(store.endCheck(store.rowToCheck(0).row, outcome(RowStatus::Failed, "dead")));
        ASSERT_TRUE(store.endCheck(store.rowToCheck(2).row, outcome(RowStatus::Working, "ok")));
        ASSERT_TRUE(store.endCheck(store.rowToCheck(3).row, outcome(RowStatus::Failed, "dead")));
        EXPECT_TRUE(make(store, c.plan(store))) << c.name;
        EXPECT_EQ(cells(store), c.after) << c.name;
        if (std::string(c.name) == "tidy") {
            // Kept rows keep what their check found; a rewritten one waits with nothing found.
            EXPECT_EQ(store.facts(0).info, "dead");
            EXPECT_EQ(store.status(1), RowStatus::Waiting);
            EXPECT_EQ(store.facts(1).reasonCode, nullptr);
            EXPECT_EQ(store.facts(1).milliseconds, NO_MILLISECONDS);
            EXPECT_EQ(store.facts(1).info, "");
        }
    }

    RowStore store;
    fill(store, {"a:1", "b:2", "c:3", "d:4"});
    EXPECT_TRUE(make(store, RemoveRowsPlan(store, {3, 1, 3, 9, -1})));
    EXPECT_EQ(cells(store), (std::vector<std::string>{"1 a:1", "3 c:3"}));
}

// A list of many texts, most of them repeated in no order: every first row stays, in list
// order, and only repeats go, however the texts' places in the plan's table collide.
TEST(ListEditTest, OnlyRepeatsGoFromAListOfManyTexts)
{
    constexpr int ROWS = 4096;
    RowStore store;
    std::vector<std::string> proxies;
    proxies.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        proxies.push_back("10.0." + std::to_string(i * 7919 % 3001) + ".1:80");
    fill(store, proxies);
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    for (const std::string& proxy : proxies) {
        if (seen.insert(proxy).second)
            firsts.push_back(proxy);
    }
    ASSERT_TRUE(make(store, RemoveRepeatsPlan(store)));
    ASSERT_EQ(store.itemCount(), static_cast<int32_t>(firsts.size()));
    for (int32_t row = 0; row < store.itemCount(); ++row)
        EXPECT_EQ(store.cellText(row, PROXY_COLUMN), firsts[static_cast<std::size_t>(row)]);
}

// A working proxy's findings (its exit address, grade, country) stay with its row when other rows
// go: a dedupe or a delete loses nothing a check found.
TEST(ListEditTest, KeptRowsKeepWhatTheJudgeFound)
{
    RowStore store;
    fill(store, {"a:1", "a:1", "b:2"});
    RowOutcome working = outcome(RowStatus::Working, "ok");
    ProxyFindings found;
    found.exitAddress = "127.0.0.9";
    working.findings = found;
    ASSERT_TRUE(store.endCheck(store.rowToCheck(2).row, working));
    EXPECT_TRUE(make(store, RemoveRepeatsPlan(store)));
    ASSERT_EQ(store.itemCount(), 2);
    ASSERT_TRUE(store.findings(1).has_value());
    EXPECT_EQ(store.findings(1)->exitAddress, "127.0.0.9");
    EXPECT_EQ(store.status(1), RowStatus::Working);
}

// A check read before the reshape, of a row that moved and of one that stayed where it was,
// writes nothing into the list that came of it; the view learns of it as of a clear.
TEST(ListEditTest, AReshapeMakesEveryEarlierReadStaleAndReachesTheViewAsAReset)
{
    RowStore store;
    fill(store, {"a:1", "a:1", "b:2", "host.example:3"});
    (void)store.takeChanges();
    store.setSelection(2);
    const RowRef stays = store.rowToCheck(0).row;
    const RowRef moves = store.rowToCheck(2).row;
    ASSERT_TRUE(store.beginCheck(moves));
    const uint32_t before = store.generation();

    ASSERT_TRUE(make(store, RemoveRepeatsPlan(store)));
    EXPECT_NE(store.generation(), before);
    EXPECT_FALSE(store.endCheck(stays, outcome(RowStatus::Working, "stale")));
    EXPECT_FALSE(store.endCheck(moves, outcome(RowStatus::Working, "stale")));
    EXPECT_FALSE(store.setStatus(moves, RowStatus::Waiting));
    EXPECT_EQ(store.status(0), RowStatus::Waiting);
    EXPECT_EQ(store.facts(0).info, "");
    EXPECT_EQ(store.selection(), -1);
    const RowChanges changes = store.takeChanges();
    EXPECT_TRUE(changes.cleared);
    EXPECT_EQ(changes.shownRows, 0);
    EXPECT_EQ(changes.rowCount, 3);
    EXPECT_TRUE(changes.changedSpans.empty());
    EXPECT_FALSE(changes.selection.has_value());
    EXPECT_TRUE(store.endCheck(store.rowToCheck(1).row, outcome(RowStatus::Working, "fresh")));
    EXPECT_EQ(store.facts(1).info, "fresh");
}

TEST(ListEditTest, TheLookUpCountFollowsRemovedAndRewrittenRows)
{
    RowStore store;
    fill(store, {"name.example:80", "1.2.3.4:80", "name.example:80"});
    ASSERT_TRUE(make(store, RemoveRepeatsPlan(store)));
    EXPECT_TRUE(store.anyNeedsLookUp());
    ASSERT_TRUE(make(store, RemoveRowsPlan(store, {0})));
    EXPECT_FALSE(store.anyNeedsLookUp());
    // A rewritten row counts by its new text.
    (void)store.appendRow("9", "other.example 8080");
    EXPECT_FALSE(store.anyNeedsLookUp()); // no port: no proxy, nothing looked up
    ASSERT_TRUE(make(store, TidyPlan(store)));
    EXPECT_EQ(cells(store), (std::vector<std::string>{"1 1.2.3.4:80", "2 other.example:8080"}));
    EXPECT_TRUE(store.anyNeedsLookUp());
    ASSERT_TRUE(make(store, RemoveRowsPlan(store, {1})));
    EXPECT_FALSE(store.anyNeedsLookUp());
}

// Rows appended, or the list cleared, after the plan read it: the reshape changes nothing.
TEST(ListEditTest, APlanOfAListThatChangedSinceIsRefused)
{
    RowStore store;
    fill(store, {"a:1", "a:1"});
    std::unique_ptr<ListEditPlan> appended = RemoveRepeatsPlan(store);
    ASSERT_TRUE(appended->step(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    (void)store.appendRow("3", "a:1");
    EXPECT_FALSE(store.reshape(appended->take()));
    EXPECT_EQ(store.itemCount(), 3);

    std::unique_ptr<ListEditPlan> cleared = RemoveRepeatsPlan(store);
    ASSERT_TRUE(cleared->step(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    store.clear();
    fill(store, {"a:1", "b:2", "a:1"});
    EXPECT_FALSE(store.reshape(cleared->take()));
    EXPECT_EQ(cells(store), (std::vector<std::string>{"1 a:1", "2 b:2", "3 a:1"}));
}

} // namespace
