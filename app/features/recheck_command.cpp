#include "app/features/recheck_command.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "verify/list/row_status.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"

namespace {

std::vector<int32_t> failedAndUncheckedRows(const RowStore& rows)
{
    std::vector<int32_t> chosen;
    const int32_t rowCount = rows.itemCount();
    for (int32_t row = 0; row < rowCount; ++row) {
        const std::optional<RowStatus> status = rows.status(row);
        if (status == RowStatus::Failed || status == RowStatus::Waiting)
            chosen.push_back(row);
    }
    return chosen;
}

} // namespace

void CheckFailedAndUncheckedRows(QtWindow& port, RunContext& context)
{
    CheckRowsClicked(port, context, failedAndUncheckedRows(context.rows));
}

void CheckSelectedRows(QtWindow& port, RunContext& context, const MainWindow& window)
{
    CheckRowsClicked(port, context, window.selectedRows());
}
