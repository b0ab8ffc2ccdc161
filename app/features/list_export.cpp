/*
 * Turns list rows into the bytes of an export and puts them on disk in one step. RowsToExport
 * picks rows out of the store, ExportBytes builds the whole file in memory, and WriteExportFile
 * has replaceWhole fill a temporary neighbour and rename it over the target found by ExportPlace.
 * The filter constants tie the save dialog to the file form: they are both what is offered and
 * what the chosen filter is compared with. Errno values from the file steps become user text only
 * in ExportPlace and WriteExportFile.
 */
#include "app/features/list_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>

#include <cerrno>
#include <chrono>

#include "app/window/gbk_text.h"
#include "app/window/proxy_list_model.h"
#include "verify/files/write_whole.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"
#include "verify/text/csv_field.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr const char* LINE_END = "\r\n";
constexpr char UNIX_LINE_END = '\n';
constexpr const char* CSV_HEADER = "代理,状态,原因,毫秒,出口地址,匿名度,国家,网络";
// A new export is as any new file of the user's (the umask applies).
constexpr mode_t NEW_MODE = 0666;

// A row whose status is neither Working nor Failed passes only under All. The return after the
// switch takes nothing for a value outside the enumerators.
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

// A row's findings as four more fields; a row without any has them empty, grade included.
void appendFindings(std::string& out, const ExportRow& row)
{
    // Without findings the texts below come from a default-built value, and the grade is left out
    // by its own test. Their order must stay that of the last four names in CSV_HEADER.
    const ProxyFindings found = row.findings.value_or(ProxyFindings{});
    for (const std::string& field :
         {found.exitAddress, row.findings ? AnonymityText(found.anonymity) : std::string(),
          CountryText(found), NetworkText(found)}) {
        out += ',';
        appendCsvField(out, AnsiToUtf8(field));
    }
}

// A name beside `name` that nobody else uses: `name`, a dot and the time and process.
std::string temporaryName(const std::string& name, int attempt)
{
    // For "out.csv", process 4321, clock count 98765 and attempt 0 this gives
    // ".out.csv.4321-98765-0".
    return "." + name + "." + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
           std::to_string(attempt);
}

// A new file in the place's folder, made only there (O_EXCL, no link followed); -1 with errno.
int createTemporary(const TrustedPlace& place, std::string& name)
{
    constexpr int ATTEMPTS = 16;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        name = temporaryName(place.name(), attempt);
        const int fd = ::openat(place.directory(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_MODE);
        // Only a name already taken is worth another try; any other error would come back under a
        // new name too. After the last attempt errno is still EEXIST for the caller.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The bytes under the place's name, whole or not at all: 0, or the errno of the step that failed.
int replaceWhole(const TrustedPlace& place, const std::string& bytes)
{
    std::string temporary;
    const int fd = createTemporary(place, temporary);
    if (fd < 0)
        return errno;
    struct stat former {};
    int error = 0;
    // A file that is to be replaced passes its permission bits on before any content is written,
    // so the bytes never sit under a wider mode than the old file had. The mask drops the file
    // type: 0100640 becomes 0640. When nothing has the name yet, fstatat fails and the new file
    // keeps its umask mode.
    if (::fstatat(place.directory(), place.name().c_str(), &former, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(former.st_mode) && ::fchmod(fd, former.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = WriteWhole(fd, bytes);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The descriptor is closed whatever happened before, but an earlier error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Both names are resolved in the same open directory, so the rename stays on one file system
    // and replaces the old entry in a single step. A symbolic link under that name would itself be
    // replaced, not its target.
    if (error == 0 && ::renameat(place.directory(), temporary.c_str(), place.directory(),
                                 place.name().c_str()) != 0)
        error = errno;
    // A failure at any step, the rename included, leaves the temporary file behind unless it is
    // removed here.
    if (error != 0)
        (void)::unlinkat(place.directory(), temporary.c_str(), 0);
    return error;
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
        // The status is judged before anything is moved out of this copy of the facts, so rows
        // passed over cost no cell text.
        RowFacts facts = rows.facts(row);
        if (!takes(choice, facts.status))
            continue;
        chosen.push_back({rows.cellText(row, PROXY_COLUMN), facts.status, std::move(facts.info),
                          facts.milliseconds, std::move(facts.findings)});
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
        // Zero is a real measurement and is written as 0; only a negative value, such as the
        // default -1, leaves the field empty.
        if (row.milliseconds >= 0)
            out += std::to_string(row.milliseconds);
        appendFindings(out, row);
        out += LINE_END;
    }
    return out;
}

std::string LinesExport(const std::vector<ExportRow>& rows, ExportForm form)
{
    std::string out;
    for (const ExportRow& row : rows) {
        // GBK lines are copied without any decoding, which keeps even invalid bytes as they were.
        // Every other form value takes the UTF-8 branch.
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
    // The name outranks the filter: "a.TXT" under the CSV filter still gives UTF-8 lines, and
    // "a.txt" gives CSV when every row is exported.
    if (choice == ExportChoice::All || !path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return ExportForm::Csv;
    return filter == GBK_LINES_FILTER ? ExportForm::GbkLines : ExportForm::Utf8Lines;
}

std::optional<TrustedPlace> ExportPlace(const QString& path, QString* whyNot)
{
    LinkRefusal refusal;
    std::optional<TrustedPlace> place = ReachTrustedPlace(path.toStdString(), &refusal);
    // `whyNot` is written only on failure and must not be null then. A refused link is told apart
    // from a path that cannot be reached by the refusal's trust value; for the latter the reason
    // is read from errno, so no other system call may come between ReachTrustedPlace and that
    // branch.
    if (!place && refusal.trust != FileTrust::Trusted) {
        *whyNot = QStringLiteral("“%1”是别的用户放的符号链接，或在别人可以改动的文件夹里，"
                                 "不会跟随它写入")
                      .arg(QString::fromStdString(refusal.link));
    } else if (!place) {
        *whyNot = DecodeGbk(SystemErrorText(errno));
    } else if (place->isDescriptorLink()) {
        *whyNot = DecodeGbk(SystemErrorText(ELOOP));
        return std::nullopt;
    }
    return place;
}

QString WriteExportFile(const TrustedPlace& place, const std::string& bytes)
{
    const int error = replaceWhole(place, bytes);
    return error == 0 ? QString() : DecodeGbk(SystemErrorText(error));
}
