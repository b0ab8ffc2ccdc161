// The status vocabulary: each status's text (the one place where texts are compared), how it is
// coloured and where it sorts, and the status cell of a row, which reads the text of its status.
#include "verify/list/row_status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "verify/list/row_store.h"
#include "verify/text/text_encoding.h"

namespace {

struct StatusCase {
    const char* text; // UTF-8
    RowStatus status;
    StatusColourRole colour;
};

const StatusCase STATUS_TABLE[ROW_STATUS_COUNT] = {
    {"等待操作", RowStatus::Waiting, StatusColourRole::Plain},
    {"正在验证", RowStatus::Checking, StatusColourRole::Plain},
    {"代理可用", RowStatus::Working, StatusColourRole::Working},
    {"代理失效", RowStatus::Failed, StatusColourRole::Failed},
};

TEST(StatusTable, EveryStatusHasItsTextColourAndRankInTheOrderOfARowsLife)
{
    std::set<std::string> texts;
    for (int i = 0; i < ROW_STATUS_COUNT; ++i) {
        const StatusCase& c = STATUS_TABLE[i];
        EXPECT_EQ(ALL_ROW_STATUSES[i], c.status) << c.text;
        EXPECT_STREQ(StatusTextUtf8(c.status), c.text);
        EXPECT_EQ(StatusText(c.status), Utf8ToAnsi(c.text)) << c.text;
        EXPECT_EQ(ColourRoleOf(c.status), c.colour) << c.text;
        EXPECT_EQ(SortRankOf(c.status), i) << c.text;
        EXPECT_EQ(IsOutcome(c.status), c.colour != StatusColourRole::Plain) << c.text;
        texts.insert(StatusText(c.status));
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(ROW_STATUS_COUNT));
}

// The cell is made from the typed status; writing a text into the column sets nothing.
TEST(StatusTable, TheStatusCellReadsTheTextOfTheRowsStatus)
{
    RowStore store;
    (void)store.appendRow("1", "1.2.3.4:80");
    EXPECT_EQ(store.cellText(0, STATUS_COLUMN), StatusText(RowStatus::Waiting));
    store.setCellText(0, STATUS_COLUMN, StatusText(RowStatus::Working));
    EXPECT_EQ(store.status(0), RowStatus::Waiting);
    for (const StatusCase& c : STATUS_TABLE) {
        store.setStatus(0, c.status);
        EXPECT_EQ(store.cellText(0, STATUS_COLUMN), Utf8ToAnsi(c.text)) << c.text;
    }
    EXPECT_EQ(store.cellText(1, STATUS_COLUMN), "");
}

} // namespace
