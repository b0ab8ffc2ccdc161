#pragma once
// What every check fetches and looks for: the probe page, its marker, the three timeouts, the
// total cap on one check and how often a check that got no reply is tried again; and what it
// asks beyond the verdict: a judge page for the proxy's anonymity and exit address, the
// databases that name a country and a network, and the tests a reply must also pass (an
// expression it must match, a text it must not hold). The built-in probe is the default, with
// none of the extras; the console program's options and the window's probe dialog may replace it
// for a run.

#include <cstdint>
#include <string>
#include <vector>

#include "web/http_client.h"

// The page fetched through every proxy; served as UTF-8 and containing the marker.
inline constexpr const char* PROBE_URL = "http://www.baidu.com/";
// The marker, in UTF-8; the check looks for its code page 936 form.
inline constexpr const char* MARKER_TEXT_UTF8 = "百度一下";
inline constexpr int32_t CHECK_TIMEOUT_MILLISECONDS = 5000;
// A check that failed before any reply came (refused, timed out, reset, a name not found) may
// be tried again, up to this many times: a proxy that drops a connection now and then is not
// dead, but six tries are as many as a run can afford.
inline constexpr int32_t MAX_CHECK_RETRIES = 5;
// The total cap on one check, all its tries and redirects together, in whole seconds.
inline constexpr int32_t MIN_CHECK_CAP_SECONDS = 1;
inline constexpr int32_t MAX_CHECK_CAP_SECONDS = 600;
inline constexpr int32_t MILLISECONDS_PER_SECOND = 1000;

// The built-in marker in code page 936.
[[nodiscard]] const std::string& DefaultMarker();

struct ProbeSettings {
    std::string url = PROBE_URL;
    std::string marker = DefaultMarker(); // code page 936, as the converted reply is
    int32_t connectTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t sendTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t receiveTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t retries = 0; // 0 to MAX_CHECK_RETRIES
    // limits.maxSendMilliseconds is the check's total cap ("总超时"), whole seconds from
    // MIN_CHECK_CAP_SECONDS to MAX_CHECK_CAP_SECONDS, over every try of the check.
    HttpClientLimits limits;
    // A page that echoes the request it got ("NAME = value" lines, JSON or header lines),
    // fetched through every proxy whose check found the marker; empty: none.
    std::string judgeUrl;
    // The user's own address as given; empty: learned from the judge without a proxy.
    std::string ownAddress;
    // MaxMind-format databases (country, ASN, or both), UTF-8 file names; empty: none.
    std::vector<std::string> geoDatabases;
    // An RE2 expression (UTF-8) that a working proxy's reply must also match; empty: none.
    std::string markerPattern;
    // A text (UTF-8) whose presence fails the proxy, matched as it is; empty: none.
    std::string forbiddenText;
};

// The total cap in whole seconds, as the settings show it.
[[nodiscard]] constexpr int32_t CheckCapSeconds(const ProbeSettings& probe)
{
    return probe.limits.maxSendMilliseconds / MILLISECONDS_PER_SECOND;
}
constexpr void SetCheckCapSeconds(ProbeSettings& probe, int32_t seconds)
{
    probe.limits.maxSendMilliseconds = seconds * MILLISECONDS_PER_SECOND;
}

// Why a probe cannot be used; each front end words it in its own language.
enum class ProbeProblem {
    None,
    UrlUnusable, // the client cannot split it, or its scheme is not http or https
    MarkerEmpty, // an empty marker would be found in every reply
    // The marker holds a character that code page 936 lacks: it would become "?" and match any
    // "?" of a reply, so a page without the marker would count as working.
    MarkerOutsideCodePage,
    TimeoutNotPositive, // one of the three timeouts is 0 or below
    RetriesOutOfRange,  // below 0 or above MAX_CHECK_RETRIES
    CapOutOfRange,      // not whole seconds from MIN_CHECK_CAP_SECONDS to MAX_CHECK_CAP_SECONDS
    JudgeUrlUnusable,   // the judge's URL, when set, is not an http or https URL
    OwnAddressInvalid,  // the own address, when set, is no IP address
    PatternInvalid,     // the marker expression, when set, is no valid RE2 expression
};

// Pure; any thread.
[[nodiscard]] ProbeProblem ProbeSettingsProblem(const ProbeSettings& probe);

// Whether a check of this probe learns more of a working proxy than its verdict: it has a judge
// or an address database. Pure.
[[nodiscard]] bool ProbeAsksForFindings(const ProbeSettings& probe);

// The marker as the user typed or stored it (UTF-8), in code page 936 in `marker`, as replies are
// searched. MarkerEmpty or MarkerOutsideCodePage when it cannot be a marker: only a text that
// comes back whole from code page 936 is one. Every front end takes its marker through here.
// Pure; any thread.
[[nodiscard]] ProbeProblem MarkerFromUtf8(const std::string& utf8, std::string& marker);
