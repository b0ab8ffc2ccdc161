#pragma once
// What every check fetches and looks for: the probe page, its marker and the three timeouts, and
// what it asks beyond the verdict: a judge page for the proxy's anonymity and exit address, the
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

// The built-in marker in code page 936.
[[nodiscard]] const std::string& DefaultMarker();

struct ProbeSettings {
    std::string url = PROBE_URL;
    std::string marker = DefaultMarker(); // code page 936, as the converted reply is
    int32_t connectTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t sendTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t receiveTimeout = CHECK_TIMEOUT_MILLISECONDS;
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

// Why a probe cannot be used; each front end words it in its own language.
enum class ProbeProblem {
    None,
    UrlUnusable, // the client cannot split it, or its scheme is not http or https
    MarkerEmpty, // an empty marker would be found in every reply
    // The marker holds a character that code page 936 lacks: it would become "?" and match any
    // "?" of a reply, so a page without the marker would count as working.
    MarkerOutsideCodePage,
    TimeoutNotPositive, // one of the three timeouts is 0 or below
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
