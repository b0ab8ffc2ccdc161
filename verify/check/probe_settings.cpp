#include "verify/check/probe_settings.h"

#include <re2/re2.h>

#include "verify/check/ip_address.h"
#include "verify/text/text_encoding.h"
#include "web/url_split.h"

namespace {

bool isWebUrl(const std::string& url)
{
    const auto parts = SplitUrl(url);
    return parts &&
           (parts->schemeKind == SCHEME_KIND_HTTP || parts->schemeKind == SCHEME_KIND_HTTPS);
}

bool isPattern(const std::string& pattern)
{
    RE2::Options options;
    options.set_log_errors(false);
    return RE2(pattern, options).ok();
}

} // namespace

const std::string& DefaultMarker()
{
    static const std::string marker = Utf8ToAnsi(MARKER_TEXT_UTF8);
    return marker;
}

ProbeProblem ProbeSettingsProblem(const ProbeSettings& probe)
{
    if (!isWebUrl(probe.url))
        return ProbeProblem::UrlUnusable;
    if (probe.marker.empty())
        return ProbeProblem::MarkerEmpty;
    if (probe.connectTimeout <= 0 || probe.sendTimeout <= 0 || probe.receiveTimeout <= 0)
        return ProbeProblem::TimeoutNotPositive;
    if (probe.retries < 0 || probe.retries > MAX_CHECK_RETRIES)
        return ProbeProblem::RetriesOutOfRange;
    const int32_t cap = probe.limits.maxSendMilliseconds;
    if (cap % MILLISECONDS_PER_SECOND != 0 || CheckCapSeconds(probe) < MIN_CHECK_CAP_SECONDS ||
        CheckCapSeconds(probe) > MAX_CHECK_CAP_SECONDS)
        return ProbeProblem::CapOutOfRange;
    if (!probe.judgeUrl.empty() && !isWebUrl(probe.judgeUrl))
        return ProbeProblem::JudgeUrlUnusable;
    if (!probe.ownAddress.empty() && !ParseIpAddress(probe.ownAddress))
        return ProbeProblem::OwnAddressInvalid;
    if (!probe.markerPattern.empty() && !isPattern(probe.markerPattern))
        return ProbeProblem::PatternInvalid;
    return ProbeProblem::None;
}

bool ProbeAsksForFindings(const ProbeSettings& probe)
{
    return !probe.judgeUrl.empty() || !probe.geoDatabases.empty();
}

ProbeProblem MarkerFromUtf8(const std::string& utf8, std::string& marker)
{
    marker = Utf8ToAnsi(utf8);
    if (utf8.empty())
        return ProbeProblem::MarkerEmpty;
    return AnsiToUtf8(marker) == utf8 ? ProbeProblem::None : ProbeProblem::MarkerOutsideCodePage;
}
