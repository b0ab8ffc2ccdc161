#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "verify/text/message_echo.h"
#include "verify/text/text_encoding.h"

#ifndef PV_VERSION
#error "PV_VERSION must give the build's version"
#endif

namespace {

constexpr const char* PROGRAM_NAME = "proxyverify-cli";

// Values of the long options that have no short form: above every character.
enum LongOnly : int {
    FORMAT_OPTION = 256,
    FAILED_OPTION,
    URL_OPTION,
    MARKER_OPTION,
    CONNECT_TIMEOUT_OPTION,
    SEND_TIMEOUT_OPTION,
    RECEIVE_TIMEOUT_OPTION,
    SHARD_OPTION,
    RESUME_OPTION,
    ONLY_FAILED_OPTION,
    RATE_OPTION,
    RETRIES_OPTION,
    MAX_TIME_OPTION,
    TIDY_OPTION,
    CONNECT_FIRST_OPTION,
    POOLED_CHECKS_OPTION,
    JUDGE_OPTION,
    OWN_ADDRESS_OPTION,
    GEOIP_OPTION,
    MARKER_REGEX_OPTION,
    FORBIDDEN_OPTION,
    ANONYMITY_OPTION,
    COUNTRY_OPTION,
};

// A leading ':' makes getopt_long tell a missing value (':') from an unknown option ('?').
constexpr const char* SHORT_OPTIONS = ":t:o:hV";

const std::array<option, 28> LONG_OPTIONS{{
    {"threads", required_argument, nullptr, 't'},
    {"out", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, FORMAT_OPTION},
    {"failed", required_argument, nullptr, FAILED_OPTION},
    {"url", required_argument, nullptr, URL_OPTION},
    {"marker", required_argument, nullptr, MARKER_OPTION},
    {"connect-timeout", required_argument, nullptr, CONNECT_TIMEOUT_OPTION},
    {"send-timeout", required_argument, nullptr, SEND_TIMEOUT_OPTION},
    {"receive-timeout", required_argument, nullptr, RECEIVE_TIMEOUT_OPTION},
    {"shard", required_argument, nullptr, SHARD_OPTION},
    {"resume", required_argument, nullptr, RESUME_OPTION},
    {"only-failed", required_argument, nullptr, ONLY_FAILED_OPTION},
    {"rate", required_argument, nullptr, RATE_OPTION},
    {"retries", required_argument, nullptr, RETRIES_OPTION},
    {"max-time", required_argument, nullptr, MAX_TIME_OPTION},
    {"tidy", no_argument, nullptr, TIDY_OPTION},
    {"connect-first", no_argument, nullptr, CONNECT_FIRST_OPTION},
    {"pooled-checks", no_argument, nullptr, POOLED_CHECKS_OPTION},
    {"judge", required_argument, nullptr, JUDGE_OPTION},
    {"own-address", required_argument, nullptr, OWN_ADDRESS_OPTION},
    {"geoip", required_argument, nullptr, GEOIP_OPTION},
    {"marker-regex", required_argument, nullptr, MARKER_REGEX_OPTION},
    {"forbidden", required_argument, nullptr, FORBIDDEN_OPTION},
    {"anonymity", required_argument, nullptr, ANONYMITY_OPTION},
    {"country", required_argument, nullptr, COUNTRY_OPTION},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

// Null when no long option has this value, as for an unknown short option's character. The result
// points into LONG_OPTIONS and stays valid.
const option* optionWithValue(int value)
{
    for (const option& entry : LONG_OPTIONS) {
        // The closing row has a null name and the value 0; without the name test, a search for 0
        // would return it.
        if (entry.name != nullptr && entry.val == value)
            return &entry;
    }
    return nullptr;
}

// Digits only, with an optional minus sign; nothing before or after.
std::optional<int32_t> parseInteger(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no leading space and takes no plus sign. "12x" stops at the x, short of the
    // end, and "99999999999" is out of range for 32 bits; both give nothing.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<int32_t> parseThreadCount(std::string_view text)
{
    const std::optional<int32_t> value = parseInteger(text);
    // "-0" parses as 0, so the sign has to be looked for in the text. front() is reached only
    // after a successful parse, when the text cannot be empty.
    if (!value || text.front() == '-' || *value > MAX_CLI_THREADS)
        return std::nullopt;
    return *value == 0 ? DEFAULT_CLI_THREADS : *value;
}

// Digits only, a number above 0.
std::optional<int64_t> parsePositive(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc() ||
        stop != end || value <= 0)
        return std::nullopt;
    return value;
}

// "K/N" with 1 <= K <= N.
std::optional<Shard> parseShard(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::optional<int64_t> index = parsePositive(text.substr(0, slash));
    const std::optional<int64_t> count = parsePositive(text.substr(slash + 1));
    if (!index || !count || *index > *count)
        return std::nullopt;
    return Shard{*index, *count};
}

// The names match exactly, in lower case: "CSV" gives nothing.
std::optional<ResultFormat> parseFormat(std::string_view text)
{
    if (text == "txt")
        return ResultFormat::Txt;
    if (text == "jsonl")
        return ResultFormat::Jsonl;
    if (text == "csv")
        return ResultFormat::Csv;
    return std::nullopt;
}

// "a,b, c" as its items, spaces around them dropped, empty ones left out.
std::vector<std::string> listItems(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string_view item = text.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

std::string quoted(std::string_view text)
{
    return "'" + MessageEcho(text) + "'";
}

// The long options that `name` (without "--" and "=value") is an abbreviation of.
std::vector<std::string> longOptionsStartingWith(std::string_view name)
{
    std::vector<std::string> matches;
    for (const option& entry : LONG_OPTIONS) {
        if (entry.name == nullptr)
            continue;
        const std::string_view candidate = entry.name;
        // A full name stands alone even if it also begins a longer one, as getopt_long itself
        // decides.
        if (candidate == name)
            return {std::string(candidate)};
        if (candidate.substr(0, name.size()) == name)
            matches.emplace_back(candidate);
    }
    return matches;
}

// getopt_long's words for what it refused, which it would print itself with opterr set. It sets
// `refused` to the character of an unknown short option, to the value of a long option given a
// value it does not take, and to 0 for an unknown or ambiguous long option, which is then `word`.
std::string refusedOption(std::string_view word, int refused)
{
    // An unknown short option such as -x has no row in the table. "--help=1" sets `refused` to
    // 'h', which has one, so it goes on to the next test.
    if (refused != 0 && optionWithValue(refused) == nullptr)
        return "invalid option -- '" + std::string(1, static_cast<char>(refused)) + "'";
    if (refused != 0)
        return "option " + quoted(std::string("--") + optionWithValue(refused)->name) +
               " doesn't allow an argument";
    // For "--f=csv" the '=' is at 3, so one character is taken from position 2: "f", which begins
    // both format and failed. With no '=', find gives npos, and npos - 2 is still so large that
    // substr runs to the end of the word.
    const std::string_view name = word.substr(2, word.find('=') - 2);
    const std::vector<std::string> matches = longOptionsStartingWith(name);
    // Ambiguity takes at least two matches.
    if (matches.size() <= 1)
        return "unrecognized option " + quoted(word);
    std::string message =
        "option " + quoted("--" + std::string(name)) + " is ambiguous; possibilities:";
    for (const std::string& match : matches)
        message += " " + quoted("--" + match);
    return message;
}

// Both spellings of an option give the same value, so the dashes of the word decide the wording.
// "--thr" is answered with the full name, '--threads', and "-t" with the bare character 't'.
std::string missingValue(std::string_view word, int value)
{
    const option* entry = optionWithValue(value);
    if (word.starts_with("--") && entry != nullptr)
        return "option " + quoted(std::string("--") + entry->name) + " requires an argument";
    return "option requires an argument -- '" + std::string(1, static_cast<char>(value)) + "'";
}

class Parser {
  public:
    explicit Parser(const std::vector<std::string>& arguments) : m_words(arguments)
    {
        // getopt_long starts at argv[1], so a name must fill the first place. It goes in before
        // any pointer is taken, because inserting moves the strings.
        m_words.insert(m_words.begin(), PROGRAM_NAME);
        for (std::string& word : m_words)
            m_argv.push_back(word.data());
        m_argv.push_back(nullptr);
    }

    ParsedCommandLine run()
    {
        optind = 0; // glibc: start a new scan, forgetting any earlier one's state
        opterr = 0; // the program words its own messages
        const int argc = static_cast<int>(m_argv.size()) - 1;
        for (int got; (got = getopt_long(argc, m_argv.data(), SHORT_OPTIONS, LONG_OPTIONS.data(),
                                         nullptr)) != -1;) {
            const std::string_view word = m_argv[optind - 1];
            if (got == '?')
                return UsageError{refusedOption(word, optopt)};
            if (got == ':')
                return UsageError{missingValue(word, optopt)};
            if (got == 'h')
                return HelpRequested{};
            if (got == 'V')
                return VersionRequested{};
            if (!take(got, optarg != nullptr ? optarg : ""))
                return m_error;
        }
        return takeList(optind, argc);
    }

  private:
    // Returns false in every case, so that a caller can record the message and refuse the value in
    // one statement.
    bool fail(std::string message)
    {
        m_error = UsageError{std::move(message)};
        return false;
    }

    ParsedCommandLine takeList(int first, int argc)
    {
        if (first >= argc)
            return UsageError{"no proxy list given"};
        // Names the second word left over: for "a b c" that is b.
        if (argc - first > 1)
            return UsageError{"only one proxy list, please: " + quoted(m_argv[first + 1]) +
                              " is one too many"};
        m_options.listPath = m_argv[first];
        return m_options;
    }

    bool take(int got, const std::string& value)
    {
        switch (got) {
        case 't':
            return takeThreads(value);
        case 'o':
            return takeFileName("--out", value, m_options.resultPath);
        case FAILED_OPTION:
            return takeFileName("--failed", value, m_options.failedPath);
        case FORMAT_OPTION:
            return takeFormat(value);
        case URL_OPTION:
            m_options.probe.url = value;
            return probeStillValid("--url", value);
        case MARKER_OPTION:
            return takeMarker(value);
        case CONNECT_TIMEOUT_OPTION:
            return takeTimeout("--connect-timeout", value, m_options.probe.connectTimeout);
        case SEND_TIMEOUT_OPTION:
            return takeTimeout("--send-timeout", value, m_options.probe.sendTimeout);
        case RECEIVE_TIMEOUT_OPTION:
            return takeTimeout("--receive-timeout", value, m_options.probe.receiveTimeout);
        case SHARD_OPTION:
            return takeShard(value);
        case RESUME_OPTION:
            if (value.empty())
                return fail("--resume needs a file name");
            m_options.resumePaths.push_back(value);
            return true;
        case ONLY_FAILED_OPTION:
            if (value.empty())
                return fail("--only-failed needs a file name");
            m_options.onlyFailedPaths.push_back(value);
            return true;
        case RATE_OPTION:
            return takeRate(value);
        case RETRIES_OPTION:
            return takeRetries(value);
        case MAX_TIME_OPTION:
            return takeMaxTime(value);
        case TIDY_OPTION:
            m_options.tidy = true;
            return true;
        case CONNECT_FIRST_OPTION:
            m_options.connectFirst = true;
            return true;
        case POOLED_CHECKS_OPTION:
            m_options.pooledChecks = true;
            return true;
        case JUDGE_OPTION:
            m_options.probe.judgeUrl = value;
            return probeStillValid("--judge", value);
        case OWN_ADDRESS_OPTION:
            m_options.probe.ownAddress = value;
            return probeStillValid("--own-address", value);
        case GEOIP_OPTION:
            return takeFileName("--geoip", value, m_options.probe.geoDatabases.emplace_back());
        case MARKER_REGEX_OPTION:
            m_options.probe.markerPattern = value;
            return probeStillValid("--marker-regex", value);
        case FORBIDDEN_OPTION:
            m_options.probe.forbiddenText = value;
            return true;
        case ANONYMITY_OPTION:
            return takeAnonymities(value);
        case COUNTRY_OPTION:
            m_options.countries = listItems(value);
            return !m_options.countries.empty() || fail("--country needs at least one country");
        default:
            return fail("option " + std::to_string(got) + " is not handled");
        }
    }

    bool takeThreads(const std::string& value)
    {
        const std::optional<int32_t> count = parseThreadCount(value);
        if (!count) {
            return fail("--threads takes a number from 0 to " + std::to_string(MAX_CLI_THREADS) +
                        ", not " + quoted(value));
        }
        m_options.threads = *count;
        return true;
    }

    bool takeFileName(const char* name, const std::string& value, std::string& path)
    {
        if (value.empty())
            return fail(std::string(name) + " needs a file name");
        path = value;
        return true;
    }

    bool takeShard(const std::string& value)
    {
        const std::optional<Shard> shard = parseShard(value);
        if (!shard)
            return fail("--shard takes K/N, two numbers with 1 <= K <= N (such as 2/4), not " +
                        quoted(value));
        m_options.shard = *shard;
        return true;
    }

    bool takeRate(const std::string& value)
    {
        const std::optional<int64_t> rate = parsePositive(value);
        if (!rate || *rate > MAX_CLI_RATE)
            return fail("--rate takes a number of checks per second from 1 to " +
                        std::to_string(MAX_CLI_RATE) + ", not " + quoted(value));
        m_options.checksPerSecond = static_cast<int32_t>(*rate);
        return true;
    }

    bool takeFormat(const std::string& value)
    {
        const std::optional<ResultFormat> format = parseFormat(value);
        if (!format)
            return fail("--format takes txt, jsonl or csv, not " + quoted(value));
        m_options.format = *format;
        return true;
    }

    bool takeAnonymities(const std::string& value)
    {
        m_options.anonymities.clear();
        for (const std::string& item : listItems(value)) {
            const std::optional<Anonymity> grade = AnonymityFromCode(item);
            if (!grade)
                return fail("--anonymity takes transparent, anonymous, elite or unknown, not " +
                            quoted(item));
            m_options.anonymities.push_back(*grade);
        }
        return !m_options.anonymities.empty() || fail("--anonymity needs at least one grade");
    }

    // The reply is searched in code page 936, so the marker must say the same there: a character
    // the code page lacks would become "?" and match any "?" of a reply.
    bool takeMarker(const std::string& value)
    {
        if (MarkerFromUtf8(value, m_options.probe.marker) == ProbeProblem::MarkerOutsideCodePage) {
            return fail("--marker must be UTF-8 text whose every character code page 936 has, "
                        "not " +
                        quoted(value));
        }
        return probeStillValid("--marker", value);
    }

    // `timeout` is a field of m_options.probe, so probeStillValid sees the new value. Zero and
    // negative numbers parse here and are refused there, which tells "-5" that it must be above 0,
    // not that it is no number.
    bool takeTimeout(const char* name, const std::string& value, int32_t& timeout)
    {
        const std::optional<int32_t> milliseconds = parseInteger(value);
        if (!milliseconds)
            return fail(std::string(name) + " takes a number of milliseconds, not " +
                        quoted(value));
        timeout = *milliseconds;
        return probeStillValid(name, value);
    }

    bool takeRetries(const std::string& value)
    {
        const std::optional<int32_t> retries = parseInteger(value);
        if (!retries || *retries < 0 || *retries > MAX_CHECK_RETRIES)
            return fail("--retries takes a number from 0 to " + std::to_string(MAX_CHECK_RETRIES) +
                        ", not " + quoted(value));
        m_options.probe.retries = *retries;
        return true;
    }

    bool takeMaxTime(const std::string& value)
    {
        const std::optional<int32_t> seconds = parseInteger(value);
        if (!seconds || *seconds < MIN_CHECK_CAP_SECONDS || *seconds > MAX_CHECK_CAP_SECONDS)
            return fail("--max-time takes a number of seconds from " +
                        std::to_string(MIN_CHECK_CAP_SECONDS) + " to " +
                        std::to_string(MAX_CHECK_CAP_SECONDS) + ", not " + quoted(value));
        SetCheckCapSeconds(m_options.probe, *seconds);
        return true;
    }

    // The built-in probe is valid, so a probe that is not names the option just taken.
    bool probeStillValid(const char* name, const std::string& value)
    {
        switch (ProbeSettingsProblem(m_options.probe)) {
        case ProbeProblem::None:
            return true;
        case ProbeProblem::UrlUnusable:
            return fail(std::string(name) + " takes an http:// or https:// address, not " +
                        quoted(value));
        case ProbeProblem::MarkerEmpty:
            return fail(std::string(name) + " must not be empty: every reply would hold it");
        case ProbeProblem::MarkerOutsideCodePage:
            break; // said by takeMarker, the only place it can come from
        case ProbeProblem::TimeoutNotPositive:
            return fail(std::string(name) + " takes a number of milliseconds above 0, not " +
                        quoted(value));
        case ProbeProblem::RetriesOutOfRange:
        case ProbeProblem::CapOutOfRange:
            break; // said by takeRetries and takeMaxTime, which check the ranges themselves
        case ProbeProblem::JudgeUrlUnusable:
            return fail(std::string(name) + " takes an http:// or https:// address, not " +
                        quoted(value));
        case ProbeProblem::OwnAddressInvalid:
            return fail(std::string(name) + " takes an IPv4 or IPv6 address, not " + quoted(value));
        case ProbeProblem::PatternInvalid:
            return fail(std::string(name) + " takes an RE2 regular expression, not " +
                        quoted(value));
        }
        return fail(std::string(name) + " is unusable");
    }

    // Owns the characters; getopt_long reorders the pointers in m_argv, not these strings.
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
    CliOptions m_options;
    UsageError m_error;
};

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).run();
}

std::string UsageText()
{
    // One text with the values put in by name: written as pieces, the compiler would build the
    // short ones out of immediates, whose bytes run together in the binary ("defaulH").
    std::string text =
        "Usage: {program} [OPTION]... LIST\n"
        "Check every proxy of LIST (one per line, ending in LF or CR LF) by fetching a probe\n"
        "page through it and looking for a marker text in the reply; write each result as soon "
        "as its check ends.\n"
        "LIST may be - for standard input (a pipe or a FIFO works too). Each line that is\n"
        "valid UTF-8 is read as UTF-8, any other as code page 936; a LIST that starts with a\n"
        "byte order mark is UTF-8 throughout.\n"
        "\n"
        "  -t, --threads=N            checks at once, 1 to {max_threads} (default "
        "{default_threads}; 0 also\n"
        "                             means {default_threads})\n"
        "  -o, --out=FILE             where results are appended (default {result_file}\n"
        "                             in the current directory); - for standard output\n"
        "      --format=FORMAT        txt: the line of each working proxy (default);\n"
        "                             jsonl, csv: one record per checked proxy\n"
        "      --failed=FILE          also append the failing proxies there, in the same\n"
        "                             format (default: they are not written)\n"
        "      --url=URL              the probe page, http:// or https:// (default\n"
        "                             {probe_url})\n"
        "      --marker=TEXT          the text a working proxy's reply holds (default {marker})\n"
        "      --connect-timeout=MS   longest wait for a connection (default {timeout})\n"
        "      --send-timeout=MS      longest wait to send the request (default {timeout})\n"
        "      --receive-timeout=MS   longest wait for reply data (default {timeout})\n"
        "      --max-time=S           longest one check may take, every try and redirect\n"
        "                             together, {min_cap} to {max_cap} seconds (default "
        "{check_cap})\n"
        "      --retries=N            try a check again up to N times (0 to {max_retries}, "
        "default 0)\n"
        "                             when it failed before any reply came: refused,\n"
        "                             timed out, reset, or a name not found\n"
        "      --tidy                 tidy LIST first: drop blank and comment lines (#, //,\n"
        "                             ;) and take the proxy out of lines that hold more\n"
        "                             (\"1.2.3.4:80  # note\", \"1.2.3.4 80\", "
        "\"1.2.3.4<TAB>80\")\n"
        "      --connect-first        connect to every proxy first, as many at once as the\n"
        "                             open-file limit allows, and check only those that\n"
        "                             take the connection; the others get the record their\n"
        "                             check would give (refused, connect_timeout, ...)\n"
        "      --pooled-checks        give every check under way a thread of its own, as\n"
        "                             the window does (default: a few threads wait for\n"
        "                             all of them; the records are the same)\n"
        "      --shard=K/N            check only the lines whose number (from 1) modulo N\n"
        "                             is K-1: N runs with K = 1..N over the same LIST\n"
        "                             check each line once between them\n"
        "      --resume=FILE          skip the lines that FILE's jsonl or csv records (of\n"
        "                             an earlier run over the same LIST) hold; may be\n"
        "                             given more than once; a FILE not there yet holds none\n"
        "      --only-failed=FILE     check again only the lines that FILE's jsonl or csv\n"
        "                             records (of an earlier run over the same LIST) did\n"
        "                             not find working, and the lines it has no record of\n"
        "      --rate=N               begin at most N checks per second (default: as fast\n"
        "                             as the threads go)\n"
        "      --marker-regex=RE      an RE2 expression a working proxy's reply must also\n"
        "                             match (default: none)\n"
        "      --forbidden=TEXT       a text whose presence in the reply fails the proxy\n"
        "                             (a portal's or an advert's words; default: none)\n"
        "      --judge=URL            a page that echoes the request it got, fetched\n"
        "                             through every working proxy to grade its anonymity\n"
        "                             and learn its exit address (default: none)\n"
        "      --own-address=IP       your own address, against which the judge grades\n"
        "                             (default: learned from the judge without a proxy)\n"
        "      --geoip=FILE           a MaxMind-format database (GeoLite2, DB-IP lite,\n"
        "                             IPinfo lite) naming the country and network of the\n"
        "                             exit address; may be given more than once\n"
        "      --anonymity=LIST       keep only working proxies of these grades (comma\n"
        "                             separated: transparent, anonymous, elite, unknown)\n"
        "      --country=LIST         keep only working proxies of these countries (ISO\n"
        "                             codes such as CN,US, or the names the list shows)\n"
        "  -h, --help                 display this help and exit\n"
        "  -V, --version              output version information and exit\n"
        "\n"
        "A record (jsonl, csv) holds the proxy's line as imported (line, and line_b64 when it\n"
        "is not valid code page 936), its form (http, https, socks4, socks4a, socks5,\n"
        "socks5h), works, the reason as a stable code (ok, refused, connect_timeout,\n"
        "receive_timeout, no_marker, bad_line, empty, ...) and as the window's text, the HTTP\n"
        "status, the redirect host, the time in ms of the last try and the tries made; for a\n"
        "working proxy its exit_address, anonymity (transparent, anonymous, elite, unknown),\n"
        "country, asn and organisation; and, so that records of many runs and machines merge,\n"
        "the line's number (line_number, from 1), the machine (host), the time the check\n"
        "ended (time, RFC 3339 UTC) and the program's version (version). --anonymity and\n"
        "--country filter every output but --failed's. A check ends within --max-time\n"
        "whatever the timeouts (the judge's fetch, as long again, follows).\n"
        "\n"
        "Ctrl+C (or SIGTERM, SIGHUP) stops within a second: queued checks end unchecked,\n"
        "running ones are cut off and counted as unchecked. A second Ctrl+C ends at once;\n"
        "every result found is already written.\n"
        "\n"
        "Examples:\n"
        "  Check on 200 threads; the working proxies are appended to {result_file}:\n"
        "      {program} -t 200 list.txt\n"
        "  The list from standard input, the working proxies to standard output:\n"
        "      grep -v '^#' list.txt | {program} -o - -\n"
        "  A shell loop over the working proxies, one line each:\n"
        "      {program} -o - list.txt | while read -r p; do curl -x \"$p\" URL; done\n"
        "  The records as JSON lines, picked apart with jq:\n"
        "      {program} --format=jsonl -o - list.txt | jq -r 'select(.works).line'\n"
        "\n"
        "Exit status:\n"
        " 0  the run completed\n"
        " 1  nothing was checked: an unreadable LIST, a FILE that cannot be written, a list\n"
        "    that holds no proxy, or a thread count the open-file limit cannot carry\n"
        " 1  also: --help or --version could not be written to standard output\n"
        " 2  usage error, also a --resume or --only-failed FILE that is not records of this\n"
        "    program (an --only-failed FILE must be there)\n"
        " 130  stopped by Ctrl+C, SIGTERM or SIGHUP\n"
        " 141  stopped as standard output was closed (-o - | head -1); 1 instead when a\n"
        "      result could not be written to another FILE\n";
    const std::pair<std::string_view, std::string> values[] = {
        {"{program}", PROGRAM_NAME},
        {"{max_threads}", std::to_string(MAX_CLI_THREADS)},
        {"{default_threads}", std::to_string(DEFAULT_CLI_THREADS)},
        {"{result_file}", DEFAULT_RESULT_PATH},
        {"{probe_url}", PROBE_URL},
        {"{marker}", MARKER_TEXT_UTF8},
        {"{timeout}", std::to_string(CHECK_TIMEOUT_MILLISECONDS)},
        {"{check_cap}", std::to_string(MAX_SEND_MILLISECONDS / MILLISECONDS_PER_SECOND)},
        {"{min_cap}", std::to_string(MIN_CHECK_CAP_SECONDS)},
        {"{max_cap}", std::to_string(MAX_CHECK_CAP_SECONDS)},
        {"{max_retries}", std::to_string(MAX_CHECK_RETRIES)},
    };
    for (const auto& [name, value] : values) {
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

std::string VersionText()
{
    return std::string(PROGRAM_NAME) + " (proxyverify) " + PV_VERSION + "\n";
}
