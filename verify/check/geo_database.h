#pragma once
// The country and network of an address, from MaxMind-format databases (GeoLite2, DB-IP lite and
// IPinfo lite files are of this format) read with libmaxminddb. Several files may be open at once,
// a country database and an ASN database for instance; each fact comes from the first file that
// has it. Both MaxMind's layout (country.names, country.iso_code, autonomous_system_number and
// autonomous_system_organization) and IPinfo's flat one (country_code, asn "AS13335", as_name)
// are read.
//
// open() runs before the run's checks, on one thread; lookups may then run on any number of
// threads at once (the files are mapped read-only and libmaxminddb keeps no state per lookup).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "verify/check/ip_address.h"
#include "verify/list/proxy_findings.h"

struct MMDB_s;

class GeoDatabases {
  public:
    GeoDatabases();
    ~GeoDatabases();
    GeoDatabases(const GeoDatabases&) = delete;
    GeoDatabases& operator=(const GeoDatabases&) = delete;

    // Closes what was open, then opens every file of `paths` (UTF-8 names) that is a database.
    // For each one that is not: its name, a colon and libmaxminddb's reason, in the order given.
    std::vector<std::string> open(const std::vector<std::string>& paths);
    [[nodiscard]] bool empty() const { return m_databases.empty(); }

    // Fills the country and network of `findings` with what the databases know of `address`
    // (texts in code page 936); leaves them as they are when none knows it.
    void lookUp(const IpAddress& address, ProxyFindings& findings) const;

  private:
    std::vector<std::unique_ptr<MMDB_s>> m_databases;
};
