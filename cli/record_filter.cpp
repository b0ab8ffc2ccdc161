#include "cli/record_filter.h"

#include <algorithm>

#include "verify/text/text_encoding.h"
#include "web/ascii_case.h"

namespace {

bool anonymityKept(const ProxyFindings& found, const CliOptions& options)
{
    return options.anonymities.empty() ||
           std::find(options.anonymities.begin(), options.anonymities.end(), found.anonymity) !=
               options.anonymities.end();
}

// A country is named by its code ("cn" too) or by the name the list shows (UTF-8 as typed).
bool countryKept(const ProxyFindings& found, const CliOptions& options)
{
    if (options.countries.empty())
        return true;
    const std::string name = AnsiToUtf8(found.countryName);
    return std::any_of(options.countries.begin(), options.countries.end(),
                       [&](const std::string& wanted) {
                           return (!found.countryCode.empty() &&
                                   EqualsIgnoringAsciiCase(wanted, found.countryCode)) ||
                                  (!name.empty() && wanted == name);
                       });
}

} // namespace

bool PassesFilters(const CheckReport& report, const CliOptions& options)
{
    if (options.anonymities.empty() && options.countries.empty())
        return true;
    if (!report.works)
        return false;
    const ProxyFindings found = report.findings.value_or(ProxyFindings{});
    return anonymityKept(found, options) && countryKept(found, options);
}
