/*
 * Looks an address up in MaxMind DB files through libmaxminddb and fills in the country, network
 * number and organisation. The files are asked in the order they were opened, and a value already
 * found is kept, so earlier files take precedence. Different field names are tried because
 * databases lay out their records differently. open() replaces the whole set and closes the old
 * files, so no lookUp() may be running meanwhile.
 */
#include "verify/check/geo_database.h"

#include <maxminddb.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "verify/text/text_encoding.h"

namespace {

constexpr std::string_view ASN_PREFIX = "AS";

// The whole of one lookup's record, for reading values by their paths.
struct Record {
    // A position inside the open database, not a copy of its data: a Record must not outlive the
    // database it came from.
    MMDB_entry_s entry;

    template <typename... Keys> MMDB_entry_data_s value(Keys... keys) const
    {
        MMDB_entry_data_s data{};
        MMDB_entry_s start = entry;
        // The library reads keys until it meets a null pointer, so the typed null must end the
        // list. Any error is turned into "no data", leaving callers one flag to test.
        if (MMDB_get_value(&start, &data, keys..., static_cast<const char*>(nullptr)) !=
            MMDB_SUCCESS)
            data.has_data = false;
        return data;
    }

    // A UTF-8 string's text in code page 936; empty when the path holds none.
    template <typename... Keys> std::string text(Keys... keys) const
    {
        const MMDB_entry_data_s data = value(keys...);
        if (!data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING)
            return {};
        // The string in the database has no terminating zero, so its size must go with it.
        return Utf8ToAnsi(std::string_view(data.utf8_string, data.data_size));
    }

    // An unsigned number, or "AS<number>" text as IPinfo keeps it; 0 when neither.
    template <typename... Keys> uint32_t number(Keys... keys) const
    {
        const MMDB_entry_data_s data = value(keys...);
        if (!data.has_data)
            return 0;
        if (data.type == MMDB_DATA_TYPE_UINT32)
            return data.uint32;
        if (data.type == MMDB_DATA_TYPE_UINT16)
            return data.uint16;
        if (data.type != MMDB_DATA_TYPE_UTF8_STRING)
            return 0;
        std::string_view text(data.utf8_string, data.data_size);
        if (text.starts_with(ASN_PREFIX))
            text.remove_prefix(ASN_PREFIX.size());
        // "AS64500" and "64500" both give 64500. "AS" alone, "AS64500x" or a number too large for
        // 32 bits gives 0, as the whole text must parse.
        uint32_t parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        return error == std::errc() && end == text.data() + text.size() ? parsed : 0;
    }
};

sockaddr_storage socketAddress(const IpAddress& address)
{
    // Zeroed first, so the port and the other unused fields are 0. The address bytes are copied
    // unchanged and so must already be in network order.
    sockaddr_storage storage{};
    if (address.v6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, address.bytes.data(), sizeof v6->sin6_addr);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, address.bytes.data(), sizeof v4->sin_addr);
    }
    return storage;
}

void setIfEmpty(std::string& field, std::string value)
{
    if (field.empty())
        field = std::move(value);
}

void readCountry(const Record& record, ProxyFindings& findings)
{
    std::string code = record.text("country", "iso_code");
    if (code.empty())
        code = record.text("country_code");
    // Code and name are taken together from one record, so a name never stands beside another
    // database's code. A record without a code leaves both alone.
    if (code.empty() || !findings.countryCode.empty())
        return;
    findings.countryCode = std::move(code);
    findings.countryName = record.text("country", "names", "zh-CN");
}

void readNetwork(const Record& record, ProxyFindings& findings)
{
    // 0 stands for "not found yet". Number and organisation are filled separately and may come
    // from different databases.
    if (findings.asn == 0) {
        findings.asn = record.number("autonomous_system_number");
        if (findings.asn == 0)
            findings.asn = record.number("asn");
    }
    setIfEmpty(findings.organisation, record.text("autonomous_system_organization"));
    setIfEmpty(findings.organisation, record.text("as_name"));
}

} // namespace

GeoDatabases::GeoDatabases() = default;

GeoDatabases::~GeoDatabases()
{
    // The unique_ptr frees only the struct; the mapped file needs MMDB_close.
    for (const std::unique_ptr<MMDB_s>& database : m_databases)
        MMDB_close(database.get());
}

std::vector<std::string> GeoDatabases::open(const std::vector<std::string>& paths)
{
    for (const std::unique_ptr<MMDB_s>& database : m_databases)
        MMDB_close(database.get());
    m_databases.clear();
    std::vector<std::string> failures;
    for (const std::string& path : paths) {
        auto database = std::make_unique<MMDB_s>();
        const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, database.get());
        // A file that fails is reported and dropped, so it is never closed later, and the
        // remaining paths are still opened.
        if (status != MMDB_SUCCESS) {
            failures.push_back(path + ": " + MMDB_strerror(status));
            continue;
        }
        m_databases.push_back(std::move(database));
    }
    return failures;
}

void GeoDatabases::lookUp(const IpAddress& address, ProxyFindings& findings) const
{
    const sockaddr_storage socket = socketAddress(address);
    for (const std::unique_ptr<MMDB_s>& database : m_databases) {
        int error = MMDB_SUCCESS;
        const MMDB_lookup_result_s result = MMDB_lookup_sockaddr(
            database.get(), reinterpret_cast<const sockaddr*>(&socket), &error);
        // An error skips just this database, for example an IPv6 address asked of a file that
        // holds only IPv4.
        if (error != MMDB_SUCCESS || !result.found_entry)
            continue;
        const Record record{result.entry};
        readCountry(record, findings);
        readNetwork(record, findings);
    }
}
