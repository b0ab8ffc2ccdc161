#include "app/features/list_export.h"

#include <QSaveFile>

#include "app/features/row_times.h"
#include "app/window/proxy_list_model.h"
#include "verify/csv_field.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/window.h"

namespace {

constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr const char* LINE_END = "\r\n";
constexpr const char* CSV_HEADER = "代理,状态,原因,毫秒";

bool takes(ExportChoice choice, const std::string& status)
{
    switch (choice) {
    case ExportChoice::Working:
        return status == Texts().working;
    case ExportChoice::Failed:
        return status == Texts().failed;
    case ExportChoice::All:
        return true;
    }
    return false;
}

void appendCsvField(std::string& out, const std::string& utf8)
{
    out += CsvField(utf8);
}

} // namespace

std::vector<ExportRow> RowsToExport(const ProxyListModel& list, const RowTimes& times,
                                    ExportChoice choice)
{
    const RowStore& rows = list.rows();
    std::vector<ExportRow> chosen;
    const int32_t count = rows.itemCount();
    for (int32_t row = 0; row < count; ++row) {
        std::string status = rows.cellText(row, STATUS_COLUMN);
        if (!takes(choice, status))
            continue;
        chosen.push_back({rows.cellText(row, PROXY_COLUMN), std::move(status), rows.rowInfo(row),
                          times.milliseconds(row)});
    }
    return chosen;
}

std::string CsvExport(const std::vector<ExportRow>& rows)
{
    std::string out = std::string(BYTE_ORDER_MARK) + CSV_HEADER + LINE_END;
    for (const ExportRow& row : rows) {
        appendCsvField(out, AnsiToUtf8(row.line));
        out += ',';
        appendCsvField(out, AnsiToUtf8(row.status));
        out += ',';
        appendCsvField(out, AnsiToUtf8(row.reason));
        out += ',';
        if (row.milliseconds >= 0)
            out += std::to_string(row.milliseconds);
        out += LINE_END;
    }
    return out;
}

std::string LinesExport(const std::vector<ExportRow>& rows)
{
    std::string out;
    for (const ExportRow& row : rows)
        out += row.line + LINE_END;
    return out;
}

QString WriteExportFile(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
