/*
 * Reads the line numbers out of a file of jsonl or csv records into a set that holds one bit per
 * number. The first byte of the file picks the format: an opening brace means jsonl, anything else
 * must be a csv header. Both paths boil a record down to a RecordKey, and one shared step decides
 * whether its number is taken. The first record that does not fit ends the read with a reason, so
 * numbers gather in a set of their own and reach the caller's only after the whole file was read.
 */
#include "cli/recorded_lines.h"

#include <json-c/json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>

#include "cli/check_record.h"

namespace {

// The most lines a run can check: a row's index is a 32-bit number.
constexpr int64_t MAX_LINE_NUMBER = std::numeric_limits<int32_t>::max();

std::optional<int64_t> lineNumberIn(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must fill the whole text: "12" gives 12, while "12x" stops before the x and gives
    // nothing. "0" and "2147483648" fall outside the range.
    if (text.empty() || error != std::errc() || stop != end || value < 1 || value > MAX_LINE_NUMBER)
        return std::nullopt;
    return value;
}

// What a read takes from one record: its line number, and whether its check found the proxy
// working (none when the record does not say).
struct RecordKey {
    int64_t lineNumber = 0;
    std::optional<bool> works;
};

std::optional<RecordKey> jsonRecordKey(const std::string& line)
{
    json_tokener* tokener = json_tokener_new();
    json_object* record =
        json_tokener_parse_ex(tokener, line.c_str(), static_cast<int>(line.size()));
    // The whole line must be the one object: non-strict json-c would take "{} x" too.
    const bool whole = json_tokener_get_error(tokener) == json_tokener_success &&
                       json_tokener_get_parse_end(tokener) == line.size();
    // The parse state is read before this call frees it; the parsed record is a separate object
    // and lives on.
    json_tokener_free(tokener);
    std::optional<RecordKey> key;
    json_object* member = nullptr;
    if (whole && json_object_is_type(record, json_type_object) &&
        json_object_object_get_ex(record, LINE_NUMBER_FIELD, &member) &&
        json_object_is_type(member, json_type_int)) {
        // Going back through text puts jsonl numbers under the same range check as csv ones.
        if (const std::optional<int64_t> number =
                lineNumberIn(std::to_string(json_object_get_int64(member)))) {
            key = RecordKey{*number, std::nullopt};
            if (json_object_object_get_ex(record, WORKS_FIELD, &member) &&
                json_object_is_type(member, json_type_boolean))
                key->works = json_object_get_boolean(member) != 0;
        }
    }
    // Releases the record, and with it whatever `member` points to, so this comes after the last
    // use of either; a null record is accepted.
    json_object_put(record);
    return key;
}

std::optional<bool> csvWorks(std::string_view field)
{
    if (field == "true")
        return true;
    if (field == "false")
        return false;
    return std::nullopt;
}

// The fields of one CSV row (RFC 4180: quoted fields hold commas, doubled quotes and line ends),
// or nothing when a quote is misplaced.
std::optional<std::vector<std::string>> csvFields(std::string_view row)
{
    // Starting with one field means an empty row gives one empty field, and a row with n commas
    // outside quotes gives n + 1.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        std::string& field = fields.back();
        // Inside quotes, a quote is half of a doubled one (kept once), or the closing one when a
        // comma or the row's end follows, or else misplaced. So "a,""b""",2 gives the two fields
        // a,"b" and 2.
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < row.size() && row[i + 1] == '"')
                field += row[++i];
            else if (i + 1 < row.size() && row[i + 1] != ',')
                return std::nullopt;
            else
                quoted = false;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == '"') {
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

// A CSV row is whole once its quotes are paired: a quoted field may hold line ends.
bool quotesOpen(std::string_view text)
{
    // A doubled quote adds two and leaves the parity alone: 1,"a has one quote and is open,
    // 1,"a""b" has four and is whole.
    return std::count(text.begin(), text.end(), '"') % 2 != 0;
}

std::string withoutLineEnd(std::string line)
{
    // std::getline has already dropped the LF, so only the CR of a CR LF can be left.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

class RecordReader {
  public:
    RecordReader(std::istream& in, RecordedLines& lines, RecordsTaken taken)
        : m_in(in), m_lines(lines), m_taken(taken)
    {
    }

    std::optional<std::string> read()
    {
        std::string first;
        if (!nextLine(first))
            return std::nullopt; // empty: no records
        if (!first.empty() && first.front() == '{')
            return readJsonl(first);
        return readCsv(first);
    }

  private:
    // Every line is read through here, which keeps m_fileLine in step with the stream for the
    // reasons given by at().
    bool nextLine(std::string& line)
    {
        if (!std::getline(m_in, line))
            return false;
        ++m_fileLine;
        return true;
    }

    std::string at(const std::string& what) const
    {
        return "line " + std::to_string(m_fileLine) + " " + what;
    }

    // False when only working records are taken and this one does not say whether it worked.
    bool take(const RecordKey& key)
    {
        if (m_taken == RecordsTaken::Working && !key.works)
            return false;
        // The dereference is reached only for Working, where the check above has already turned
        // away an empty value. A record of a failed check is passed over without ending the read.
        if (m_taken == RecordsTaken::Every || *key.works)
            m_lines.add(key.lineNumber);
        return true;
    }

    std::optional<std::string> readJsonl(std::string line)
    {
        // The first line was already consumed to tell the format, so it is handled before another
        // is read.
        do {
            const std::optional<RecordKey> key = jsonRecordKey(withoutLineEnd(line));
            if (!key)
                return at("is not a jsonl record with a line_number");
            if (!take(*key))
                return at("is a jsonl record without works");
        } while (nextLine(line));
        return std::nullopt;
    }

    std::optional<std::string> readCsv(const std::string& headerLine)
    {
        const std::optional<std::vector<std::string>> header =
            csvFields(withoutLineEnd(headerLine));
        const auto column = header ? std::find(header->begin(), header->end(), LINE_NUMBER_FIELD)
                                   : std::vector<std::string>::const_iterator();
        // Without a header `column` is only a placeholder, so `header` has to be tested first.
        if (!header || column == header->end())
            return at("is neither a jsonl record nor a csv header with a line_number column");
        const auto index = static_cast<std::size_t>(column - header->begin());
        const auto worksColumn = std::find(header->begin(), header->end(), WORKS_FIELD);
        const auto worksIndex = static_cast<std::size_t>(worksColumn - header->begin());
        for (std::string row; nextLine(row);) {
            while (quotesOpen(row)) {
                std::string more;
                if (!nextLine(more))
                    return at("ends inside a quoted csv field");
                row += "\n" + more;
            }
            const std::optional<std::vector<std::string>> fields = csvFields(withoutLineEnd(row));
            // Equal field counts keep both column indexes within the row.
            const std::optional<int64_t> number = fields && fields->size() == header->size()
                                                      ? lineNumberIn((*fields)[index])
                                                      : std::nullopt;
            if (!number)
                return at("is not a csv record under the header's columns");
            // Without a works column worksIndex equals the header's size, so it must not be used
            // then.
            const std::optional<bool> works =
                worksColumn != header->end() ? csvWorks((*fields)[worksIndex]) : std::nullopt;
            if (!take(RecordKey{*number, works}))
                return at("is a csv record without works");
        }
        return std::nullopt;
    }

    std::istream& m_in;
    RecordedLines& m_lines;
    const RecordsTaken m_taken;
    int64_t m_fileLine = 0;
};

} // namespace

void RecordedLines::add(int64_t lineNumber)
{
    const auto at = static_cast<std::size_t>(lineNumber);
    // At least doubling spares a resize on every rising number: adding 5 to an empty set makes 6
    // bits, then adding 6 makes 12. The number must not be negative, as it becomes an index.
    if (at >= m_lines.size())
        m_lines.resize(std::max(at + 1, m_lines.size() * 2));
    if (!m_lines[at])
        ++m_count;
    m_lines[at] = true;
}

void RecordedLines::add(const RecordedLines& other)
{
    for (std::size_t at = 0; at < other.m_lines.size(); ++at) {
        // Going through the other add counts a line held by both sets once.
        if (other.m_lines[at])
            add(static_cast<int64_t>(at));
    }
}

bool RecordedLines::contains(int64_t lineNumber) const
{
    const auto at = static_cast<std::size_t>(lineNumber);
    return lineNumber >= 0 && at < m_lines.size() && m_lines[at];
}

std::optional<std::string> ReadRecordedLines(const std::string& path, RecordedLines& lines,
                                             RecordsTaken taken)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return std::nullopt;
        return std::string(std::strerror(errno));
    }
    RecordedLines read;
    std::optional<std::string> failure = RecordReader(in, read, taken).read();
    // Lines stop coming at a read error just as at the file's end; bad() tells the two apart.
    if (!failure && in.bad())
        failure = "it could not be read";
    if (failure)
        return failure;
    lines.add(read);
    return std::nullopt;
}
