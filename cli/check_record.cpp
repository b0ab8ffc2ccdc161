#include "cli/check_record.h"

#include <json-c/json.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "verify/check/check_reason.h"
#include "verify/text/csv_field.h"
#include "verify/text/text_encoding.h"
#include "web/proxy_address.h"

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER_UTF8 = "\xEF\xBF\xBD";
constexpr std::string_view CSV_COLUMNS =
    "line,line_b64,form,works,reason,reason_text,status,redirect_host,ms,tries,exit_address,"
    "anonymity,country,asn,organisation,line_number,host,time,version";

// The line as text, and its bytes in base64 when the text could not hold them exactly.
struct LineText {
    std::string text;
    std::optional<std::string> base64;
};

std::string base64(std::string_view bytes)
{
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0U);
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= count ? ALPHABET[group >> (18 - 6 * j) & 0x3F] : '=';
    }
    return text;
}

// Each byte as the character of its value, in UTF-8.
std::string bytesAsCharacters(std::string_view bytes)
{
    std::string text;
    text.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// Code page 936 has no U+FFFD, so the decoder's replacement marks a byte it could not decode;
// the text must also encode back to the very bytes.
LineText lineText(std::string_view line)
{
    // Most lines are ASCII, which code page 936 keeps as it is.
    if (std::all_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {std::string(line), std::nullopt};
    std::string decoded = AnsiToUtf8(line);
    if (decoded.find(REPLACEMENT_CHARACTER_UTF8) == std::string::npos &&
        Utf8ToAnsi(decoded) == line)
        return {std::move(decoded), std::nullopt};
    return {bytesAsCharacters(line), base64(line)};
}

// The proxy's scheme; empty when the line names no proxy.
std::string form(const CheckReport& report)
{
    const std::optional<ProxyAddress> address = ParseProxyAddress(report.proxy);
    return address ? std::string(ProxySchemeName(address->kind)) : "";
}

int64_t lineNumber(const CheckReport& report)
{
    return int64_t{report.row} + 1;
}

std::string hostName()
{
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return std::string();
    return AnsiToUtf8(Utf8ToAnsi(name.data())); // valid UTF-8 whatever the name holds
}

// The record's texts, all UTF-8; those of the findings empty when there are none.
struct RecordFields {
    LineText line;
    std::string form;
    std::string reasonText;
    std::string redirectHost;
    std::string exitAddress;
    std::string anonymity; // a working proxy's grade, "unknown" without a judge
    std::string country;
    std::string asn;
    std::string organisation;
};

void addFindings(const CheckReport& report, RecordFields& fields)
{
    if (!report.works)
        return;
    fields.anonymity = AnonymityCode(Anonymity::Unknown);
    if (!report.findings)
        return;
    const ProxyFindings& found = *report.findings;
    fields.exitAddress = found.exitAddress;
    fields.anonymity = AnonymityCode(found.anonymity);
    fields.country = found.countryCode;
    fields.asn = found.asn == 0 ? std::string() : std::to_string(found.asn);
    fields.organisation = AnsiToUtf8(found.organisation);
}

RecordFields fieldsOf(const CheckReport& report)
{
    // The host comes from a reply; read as the tips read it, so the record holds valid UTF-8.
    const std::string& host = report.outcome.redirectHost;
    RecordFields fields;
    fields.line = lineText(report.proxy);
    fields.form = form(report);
    fields.reasonText = AnsiToUtf8(report.reason);
    if (!host.empty())
        fields.redirectHost = AnsiToUtf8(Utf8ToAnsi(host));
    addFindings(report, fields);
    return fields;
}

json_object* jsonText(std::string_view text)
{
    return json_object_new_string_len(text.data(), static_cast<int>(text.size()));
}

// An absent value is JSON null.
json_object* jsonTextOrNull(std::string_view text)
{
    return text.empty() ? nullptr : jsonText(text);
}

std::string jsonRecord(const CheckReport& report, const RecordStamp& stamp)
{
    const RecordFields fields = fieldsOf(report);
    json_object* record = json_object_new_object();
    json_object_object_add(record, "line", jsonText(fields.line.text));
    if (fields.line.base64)
        json_object_object_add(record, "line_b64", jsonText(*fields.line.base64));
    json_object_object_add(record, "form", jsonTextOrNull(fields.form));
    json_object_object_add(record, WORKS_FIELD, json_object_new_boolean(report.works ? 1 : 0));
    json_object_object_add(record, "reason", json_object_new_string(ReasonCode(report)));
    json_object_object_add(record, "reason_text", jsonText(fields.reasonText));
    json_object_object_add(record, "status",
                           report.outcome.status != 0 ? json_object_new_int(report.outcome.status)
                                                      : nullptr);
    json_object_object_add(record, "redirect_host", jsonTextOrNull(fields.redirectHost));
    json_object_object_add(record, "ms", json_object_new_int64(report.milliseconds));
    json_object_object_add(record, "tries", json_object_new_int(report.tries));
    json_object_object_add(record, "exit_address", jsonTextOrNull(fields.exitAddress));
    json_object_object_add(record, "anonymity", jsonTextOrNull(fields.anonymity));
    json_object_object_add(record, "country", jsonTextOrNull(fields.country));
    json_object_object_add(
        record, "asn", fields.asn.empty() ? nullptr : json_object_new_int64(report.findings->asn));
    json_object_object_add(record, "organisation", jsonTextOrNull(fields.organisation));
    json_object_object_add(record, LINE_NUMBER_FIELD, json_object_new_int64(lineNumber(report)));
    json_object_object_add(record, "host", jsonText(stamp.host));
    json_object_object_add(record, "time", jsonText(Rfc3339Utc(stamp.ended)));
    json_object_object_add(record, "version", jsonText(stamp.version));
    std::string text = json_object_to_json_string_ext(record, JSON_C_TO_STRING_PLAIN |
                                                                  JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(record);
    return text + "\n";
}

std::string csvRecord(const CheckReport& report, const RecordStamp& stamp)
{
    const RecordFields fields = fieldsOf(report);
    const std::string status =
        report.outcome.status != 0 ? std::to_string(report.outcome.status) : "";
    return CsvField(fields.line.text) + "," + fields.line.base64.value_or("") + "," + fields.form +
           "," + (report.works ? "true" : "false") + "," + ReasonCode(report) + "," +
           CsvField(fields.reasonText) + "," + status + "," + CsvField(fields.redirectHost) + "," +
           std::to_string(report.milliseconds) + "," + std::to_string(report.tries) + "," +
           fields.exitAddress + "," + fields.anonymity + "," + CsvField(fields.country) + "," +
           fields.asn + "," + CsvField(fields.organisation) + "," +
           std::to_string(lineNumber(report)) + "," + CsvField(stamp.host) + "," +
           Rfc3339Utc(stamp.ended) + "," + CsvField(stamp.version) + "\r\n";
}

} // namespace

RecordStamp StampNow()
{
    static const std::string host = hostName();
    return {host, PV_VERSION, std::chrono::system_clock::now()};
}

std::string Rfc3339Utc(std::chrono::system_clock::time_point time)
{
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000
                                                                    : (milliseconds - 999) / 1000);
    std::tm utc{};
    (void)::gmtime_r(&seconds, &utc);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ",
                  static_cast<int>(milliseconds - int64_t{seconds} * 1000));
    return text;
}

std::string FormatCheckRecord(const CheckReport& report, ResultFormat format,
                              const RecordStamp& stamp)
{
    switch (format) {
    case ResultFormat::Jsonl:
        return jsonRecord(report, stamp);
    case ResultFormat::Csv:
        return csvRecord(report, stamp);
    case ResultFormat::Txt:
        break;
    }
    return report.proxy + "\r\n";
}

std::string CsvHeader()
{
    return std::string(CSV_COLUMNS) + "\r\n";
}
