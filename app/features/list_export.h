#pragma once
// Exports of the proxy list: which rows an export takes, the two file forms, and the write.
//
// CSV (for spreadsheets): UTF-8 with a byte order mark, a header line, then one record per row:
// the line as imported, its status, the reason of its last check (its info tip) and that check's
// milliseconds (empty when it sent nothing or has not run). Lines end in CR LF; a field holding a
// comma, a quote or a line break is quoted, its quotes doubled. Code page 936 texts are decoded;
// bytes that are not valid code page 936 become U+FFFD there.
// Lines: each row's line exactly as imported, CR LF after each, as in the result file; such a
// file imports again as it was.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "verify/row_status.h"

class ProxyListModel;

enum class ExportChoice { Working, Failed, All };

struct ExportRow {
    std::string line; // code page 936, as imported
    RowStatus status = RowStatus::Waiting;
    std::string reason; // code page 936; empty when the row has none
    int64_t milliseconds = -1;
};

// The rows that `choice` takes by their typed status, in list order (every row for All, also
// unchecked ones). Window thread only: it reads the list.
[[nodiscard]] std::vector<ExportRow> RowsToExport(const ProxyListModel& rows, ExportChoice choice);

[[nodiscard]] std::string CsvExport(const std::vector<ExportRow>& rows);
[[nodiscard]] std::string LinesExport(const std::vector<ExportRow>& rows);

// Writes `bytes` to a temporary file beside `path` and renames it over `path` once it is
// complete, so a failed export leaves any earlier file as it was. An empty text on success,
// otherwise why it failed (the system's words).
[[nodiscard]] QString WriteExportFile(const QString& path, const std::string& bytes);
