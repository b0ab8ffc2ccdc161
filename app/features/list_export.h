#pragma once
// Exports of the proxy list: which rows an export takes, the file forms, and the write.
//
// CSV (for spreadsheets): UTF-8 with a byte order mark, a header line, then one record per row:
// the line as imported, its status, the reason of its last check (its info tip) and that check's
// milliseconds (empty when it sent nothing or has not run), then what a judge and the databases
// found: the exit address, the anonymity, the country and the network (empty when nothing). Lines
// end in CR LF; a field holding a
// comma, a quote or a line break is quoted, its quotes doubled. Code page 936 texts are decoded;
// bytes that are not valid code page 936 become U+FFFD there.
// A field that begins with =, +, -, @, a tab or a CR gets a leading apostrophe (verify/csv_field),
// so a hostile list line cannot run as a spreadsheet formula.
// Lines, for Linux tools and for importing again: each row's line as the list holds it, in one
// of two forms the save dialog offers by name. UTF-8 with LF after each (the default: what a
// terminal, an editor and `while read p` expect; bytes that are not valid code page 936 become
// U+FFFD), or code page 936 with CR LF, byte for byte as imported, as in the result file.
// Either imports again as it was.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/files/trusted_place.h"
#include "verify/list/proxy_findings.h"
#include "verify/list/row_status.h"

class ProxyListModel;

enum class ExportChoice { Working, Failed, All };
enum class ExportForm { Csv, Utf8Lines, GbkLines };

struct ExportRow {
    std::string line; // code page 936, as imported
    RowStatus status = RowStatus::Waiting;
    std::string reason; // code page 936; empty when the row has none
    int64_t milliseconds = -1;
    std::optional<ProxyFindings> findings; // none for a row without them
};

// Of the list rows `shown` (the view's, in its order), those that `choice` takes by their typed
// status (every one for All, also unchecked ones), in that order. Window thread only.
[[nodiscard]] std::vector<ExportRow>
RowsToExport(const ProxyListModel& rows, const std::vector<int32_t>& shown, ExportChoice choice);

[[nodiscard]] std::string CsvExport(const std::vector<ExportRow>& rows);
[[nodiscard]] std::string LinesExport(const std::vector<ExportRow>& rows, ExportForm form);
// The file's bytes in `form`.
[[nodiscard]] std::string ExportBytes(const std::vector<ExportRow>& rows, ExportForm form);

// The save dialog's filters for `choice`, as Qt takes them (";;" between them): CSV first, then,
// for the rows of one status, the two forms of lines (UTF-8 before GBK).
[[nodiscard]] QString ExportFilters(ExportChoice choice);
// The file name suffix a filter of ExportFilters writes ("csv" or "txt").
[[nodiscard]] QString ExportSuffix(const QString& filter);
// What an export to `path` chosen under `filter` writes: lines for a .txt name (the form of the
// filter when it is the GBK one, otherwise UTF-8), CSV for any other name and for every row.
[[nodiscard]] ExportForm ExportFormFor(ExportChoice choice, const QString& path,
                                       const QString& filter);

// Where an export to `path` goes: the folder and name the path leads to, every symbolic link on
// it (for a folder or for the file) followed only when it passes the file-trust rule
// (verify/files/trusted_place), the result file's rule: a link that another user planted in a
// shared folder must not aim the export at a file of the user's. nullopt, with `whyNot` in
// Chinese, when a link is not to be followed or the path leads nowhere.
[[nodiscard]] std::optional<TrustedPlace> ExportPlace(const QString& path, QString* whyNot);

// Writes `bytes` to a temporary file in the place's folder and renames it over the place's name
// once it is complete, so a failed export leaves any earlier file as it was; a file replaced
// keeps its permissions. The folder is the one judged by ExportPlace, whatever its path names
// meanwhile. An empty text on success, otherwise why it failed, in Chinese.
[[nodiscard]] QString WriteExportFile(const TrustedPlace& place, const std::string& bytes);
