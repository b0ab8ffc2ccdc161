#include "verify/text/csv_field.h"

namespace {

constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";
constexpr char FORMULA_GUARD = '\'';

bool startsAFormula(std::string_view text)
{
    return !text.empty() && FORMULA_STARTS.find(text.front()) != std::string_view::npos;
}

} // namespace

std::string CsvField(std::string_view text)
{
    std::string guarded;
    if (startsAFormula(text))
        guarded += FORMULA_GUARD;
    guarded += text;
    if (guarded.find_first_of(",\"\r\n") == std::string::npos)
        return guarded;
    std::string field = "\"";
    for (const char c : guarded) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}
