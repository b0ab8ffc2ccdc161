#include "app/features/list_export.h"

#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/window/gbk_text.h"
#include "app/window/proxy_list_model.h"
#include "verify/files/file_trust.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"
#include "verify/text/csv_field.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr const char* LINE_END = "\r\n";
constexpr char UNIX_LINE_END = '\n';
constexpr const char* CSV_HEADER = "代理,状态,原因,毫秒";
// As many links as the kernel itself follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;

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
    out += CsvField(utf8);
}

// The system's reason for the call that just failed, in Chinese; Qt's words when there is none.
QString failure(const QFileDevice& file)
{
    const int error = errno;
    return error != 0 ? DecodeGbk(SystemErrorText(error)) : file.errorString();
}

const QString CSV_FILTER = QStringLiteral("CSV文件 (*.csv)");
const QString UTF8_LINES_FILTER = QStringLiteral("文本文件（UTF-8） (*.txt)");
const QString GBK_LINES_FILTER = QStringLiteral("文本文件（GBK，Windows 换行） (*.txt)");

} // namespace

std::vector<ExportRow> RowsToExport(const ProxyListModel& list, const std::vector<int32_t>& shown,
                                    ExportChoice choice)
{
    const RowStore& rows = list.rows();
    std::vector<ExportRow> chosen;
    for (const int32_t row : shown) {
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

std::string LinesExport(const std::vector<ExportRow>& rows, ExportForm form)
{
    std::string out;
    for (const ExportRow& row : rows) {
        if (form == ExportForm::GbkLines) {
            out += row.line + LINE_END;
        } else {
            out += AnsiToUtf8(row.line);
            out += UNIX_LINE_END;
        }
    }
    return out;
}

std::string ExportBytes(const std::vector<ExportRow>& rows, ExportForm form)
{
    return form == ExportForm::Csv ? CsvExport(rows) : LinesExport(rows, form);
}

QString ExportFilters(ExportChoice choice)
{
    if (choice == ExportChoice::All)
        return CSV_FILTER;
    return QStringList{CSV_FILTER, UTF8_LINES_FILTER, GBK_LINES_FILTER}.join(QStringLiteral(";;"));
}

QString ExportSuffix(const QString& filter)
{
    return filter == CSV_FILTER ? QStringLiteral("csv") : QStringLiteral("txt");
}

ExportForm ExportFormFor(ExportChoice choice, const QString& path, const QString& filter)
{
    if (choice == ExportChoice::All || !path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return ExportForm::Csv;
    return filter == GBK_LINES_FILTER ? ExportForm::GbkLines : ExportForm::Utf8Lines;
}

QString ExportTargetPath(const QString& path, QString* whyNot)
{
    std::string current = path.toStdString();
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        const EntryJudgement entry = JudgeEntry(current);
        if (!entry.exists || !entry.isLink)
            return QString::fromStdString(current);
        if (entry.trust != FileTrust::Trusted) {
            *whyNot = QStringLiteral("“%1”是别的用户放的符号链接，或在别人可以改动的文件夹里，"
                                     "不会跟随它写入")
                          .arg(QString::fromStdString(current));
            return {};
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            *whyNot = DecodeGbk(SystemErrorText(error.value()));
            return {};
        }
        current = target.is_absolute() ? target.string() : DirectoryPart(current) + target.string();
    }
    *whyNot = DecodeGbk(SystemErrorText(ELOOP));
    return {};
}

QString WriteExportFile(const QString& path, const std::string& bytes)
{
    QString whyNot;
    const QString target = ExportTargetPath(path, &whyNot);
    if (target.isEmpty())
        return whyNot;
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failure(file);
    const auto size = static_cast<qint64>(bytes.size());
    errno = 0;
    if (file.write(bytes.data(), size) != size) {
        QString error = failure(file);
        file.cancelWriting();
        return error;
    }
    errno = 0;
    if (!file.commit())
        return failure(file);
    return {};
}
