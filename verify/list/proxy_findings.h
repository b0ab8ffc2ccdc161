#pragma once
// What a check learns of a working proxy beyond the verdict: where it comes out (the address a
// judge page saw), how well it hides the user, and the country and network of its address.
// Every text is code page 936, like every text of the list. Pure; any thread.

#include <cstdint>
#include <string>

#include "verify/list/anonymity.h"

struct ProxyFindings {
    std::string exitAddress; // as the judge saw the client; empty when unknown
    Anonymity anonymity = Anonymity::Unknown;
    std::string countryCode; // ISO 3166 code, "CN"; empty when no database knows the address
    std::string countryName; // the database's Chinese name; empty when it has none
    uint32_t asn = 0;        // 0: no network known
    std::string organisation;
    bool operator==(const ProxyFindings&) const = default;
};

// The country as the list shows it: its Chinese name where the database has one, else its code.
[[nodiscard]] std::string CountryText(const ProxyFindings& findings);

// "AS<number> <organisation>" ("AS4134 Chinanet"), "AS<number>" without an organisation, or the
// organisation alone without a number; empty when neither is known.
[[nodiscard]] std::string NetworkText(const ProxyFindings& findings);
