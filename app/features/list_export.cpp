#include "app/features/list_export.h"

#include <QSaveFile>

#include "app/window/proxy_list_model.h"
#include "verify/row_status.h"
#include "verify/row_store.h"
#include "verify/text_encoding.h"
#include "verify/window.h"

namespace {

constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr const char* LINE_END = "\r\n";
constexpr const char* CSV_HEADER = "代理,状态,原因,毫秒";

bool takes(ExportChoice choice, RowStatus status)
{
    switch (choice) {
    case ExportChoice::Working:
        return status == RowStatus::Working;
    case ExportChoice::Failed:
        return status == RowStatus::Failed;
    case ExportChoice::All:
        return true;
    }
    return false;
}

void appendCsvField(std::string& out, const std::string& utf8)
{
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::vector<ExportRow> RowsToExport(const ProxyListModel& list, ExportChoice choice)
{
    const RowStore& rows = list.rows();
    std::vector<ExportRow> chosen;
    const int32_t count = rows.itemCount();
    for (int32_t row = 0; row < count; ++row) {
        RowFacts facts = rows.facts(row);
        if (!takes(choice, facts.status))
            continue;
        chosen.push_back({rows.cellText(row, PROXY_COLUMN), facts.status, std::move(facts.info),
                          facts.milliseconds});
    }
    return chosen;
}

std::string CsvExport(const std::vector<ExportRow>& rows)
{
    std::string out = std::string(BYTE_ORDER_MARK) + CSV_HEADER + LINE_END;
    for (const ExportRow& row : rows) {
        appendCsvField(out, AnsiToUtf8(row.line));
        out += ',';
        appendCsvField(out, StatusTextUtf8(row.status));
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
