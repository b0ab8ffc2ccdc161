#include "verify/list/proxy_findings.h"

std::string CountryText(const ProxyFindings& findings)
{
    return findings.countryName.empty() ? findings.countryCode : findings.countryName;
}

std::string NetworkText(const ProxyFindings& findings)
{
    if (findings.asn == 0)
        return findings.organisation;
    std::string text = "AS" + std::to_string(findings.asn);
    if (!findings.organisation.empty())
        text += " " + findings.organisation;
    return text;
}
