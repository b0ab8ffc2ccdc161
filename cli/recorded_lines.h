#pragma once
// The lines that earlier runs over the same list recorded, by their numbers: what --resume skips,
// so a run that was stopped and started again goes on where it stopped and records nothing twice;
// and those recorded working, which --only-failed skips, so a run checks again only the rest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RecordedLines {
  public:
    void add(int64_t lineNumber);
    void add(const RecordedLines& other);
    [[nodiscard]] bool contains(int64_t lineNumber) const;
    [[nodiscard]] int64_t count() const { return m_count; } // lines, each counted once

  private:
    std::vector<bool> m_lines; // a bit per line number: a tenth of a record's own size at most
    int64_t m_count = 0;
};

// Which records' line numbers a read takes.
enum class RecordsTaken : uint8_t { Every, Working };

// Adds the line numbers of the records in `path`: jsonl or csv as this program writes them (a
// csv under its header). A file that does not exist (the first run of a shard has not written
// it yet) and an empty file hold none. When the file is no such records, or a record has no
// line number (an older version's), or, when only working ones are taken, no works field, nothing
// is added and the reason names the line of the file.
[[nodiscard]] std::optional<std::string>
ReadRecordedLines(const std::string& path, RecordedLines& lines,
                  RecordsTaken taken = RecordsTaken::Every);
