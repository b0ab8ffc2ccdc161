/*
 * Builds a shuffled list of proxy lines, each tagged with the outcome its check must give, starts
 * the local servers behind them, and judges a run's row statuses against the tags. The constructor
 * starts the origin first, then the working proxies, whose addresses the odd lines borrow, then
 * the other kinds, and shuffles last. The servers belong to the farm, so it must outlive the run.
 * The judging functions pair line and status by row number alone, so statuses must come in the
 * order of lines().
 */
#include "tests/support/hostile_farm.h"

#include "tests/support/microsocks.h"
#include "tests/support/socks4_server.h"
#include "tests/support/test_servers.h"
#include "tests/support/tinyproxy.h"
#include "verify/files/open_file_limit.h"
#include "verify/list/row_status.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace testbed {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t LONG_LINE_BYTES = 10'000;
// The odd lines come once for every this many rows (and at least once).
constexpr std::size_t ROWS_PER_ODD_SET = 2'000;
// The transfer loop wakes at least this often, so a deadline may be overslept by this much.
constexpr int64_t POLL_SLACK_MILLISECONDS = 200;
// The window calls around a check (status, selection, the recording) on a loaded machine.
constexpr int64_t WINDOW_CALLS_MILLISECONDS = 800;

const std::string MARKER_UTF8 = "\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B"; // 百度一下
// The same words at two bytes a character instead of three, so a byte search for the UTF-8 form
// does not find them.
const std::string MARKER_CP936 = "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2";

// One behaviour of the mix: its share of the rows and how many rows share one server.
struct KindPlan {
    const char* kind;
    Expect expect;
    int perThousand;
    // An upper bound for the planned rows: the number of servers is rounded up and rows are dealt
    // in turn, so 30 rows at 20 per server give two servers with 15 each.
    std::size_t rowsPerServer;
};

// The shares are sized so that the slow kinds keep a run of 1000 workers busy for a few seconds
// beyond the dispatcher's pacing, not minutes. "working" takes what the others leave.
constexpr KindPlan PLANS[] = {
    {"refusing", Expect::Fails, 100, 20},
    {"garbage", Expect::Fails, 30, 20},
    {"endless", Expect::Fails, 30, 20},
    {"oversized, marker first", Expect::Works, 20, 20},
    {"oversized, marker past the cap", Expect::Fails, 20, 20},
    {"404 with the marker", Expect::Works, 30, 20},
    {"redirect to the marker", Expect::Works, 30, 20},
    {"redirect loop", Expect::Fails, 10, 20},
    {"slow but in time", Expect::Works, 30, 20},
    {"trickle in time", Expect::Works, 10, 20},
    {"too slow", Expect::Fails, 20, 20},
    {"silent", Expect::Fails, 20, 20},
    {"trickle past the cap", Expect::Fails, 20, 20},
    {"full accept queue", Expect::Fails, 5, 25},
    {"marker in code page 936 only", Expect::Fails, 10, 20},
};
// Each real proxy's share: a few processes serve all of their rows.
constexpr int REAL_PROXY_PER_THOUSAND = 4;
// One for each batch addRealProxies() adds: three for tinyproxy, two for microsocks, one for
// SOCKS4. The constructor takes them off the working share, so a new batch must be counted here
// too.
constexpr std::size_t REAL_PROXY_KINDS = 6;
constexpr const char* PROXY_USER = "soak";
// tinyproxy's configuration takes no "@" or ":" in a password; microsocks does, and the line
// then carries the "@" escaped.
constexpr const char* HTTP_PROXY_PASSWORD = "a-b.c_d";
constexpr const char* SOCKS_PROXY_PASSWORD = "p@ss:word";
constexpr const char* SOCKS_PROXY_PASSWORD_ESCAPED = "p%40ss:word";
constexpr KindPlan WORKING = {"working", Expect::Works, 0, 10};

// Turns a kind's name into its server's script, deriving delays and sizes from the probe's own
// limits. The names must match those in PLANS exactly: an unmatched one falls through to a working
// proxy, which would contradict a kind expected to fail.
Behaviour behaviourOf(const std::string& kind, const ProbeSettings& probe,
                      const std::string& originUrl)
{
    const int32_t receive = probe.receiveTimeout;
    const int32_t cap = probe.limits.maxSendMilliseconds;
    const std::size_t replyCap = probe.limits.maxReplyBytes;
    const std::string page(WORKING_PROXY_PAGE);
    if (kind == "refusing")
        return Behaviour::refuse();
    if (kind == "garbage")
        return Behaviour::garbage();
    if (kind == "endless")
        return Behaviour::endless();
    // The marker page comes first, so it lies within the cap although the filler behind it is
    // twice the cap.
    if (kind == "oversized, marker first")
        return Behaviour::page(page + std::string(2 * replyCap, 'x'));
    // The filler alone is 1024 bytes longer than the cap, so the marker starts beyond what a check
    // may read.
    if (kind == "oversized, marker past the cap")
        return Behaviour::page(std::string(replyCap + 1024, 'x') + page);
    if (kind == "404 with the marker")
        return Behaviour::page("<h1>404</h1>" + MARKER_UTF8, 404);
    // The target names the origin, but the follow-up request goes through the same proxy, where
    // addKind() gives /moved the marker page.
    if (kind == "redirect to the marker")
        return Behaviour::redirect(originUrl + "moved");
    // addKind() sets no route for this target, so the follow-up request meets the redirect again.
    if (kind == "redirect loop")
        return Behaviour::redirect(originUrl + "again");
    if (kind == "slow but in time")
        return Behaviour::workingProxy().delayed(milliseconds(receive / 5));
    if (kind == "trickle in time") {
        // Every byte well within the receive timeout, the whole page well within the send cap.
        const auto interval =
            std::min<int64_t>(receive / 20, cap / (4 * static_cast<int64_t>(page.size())));
        // With a receive timeout of 5000 ms, a send cap of 10000 ms and a page of 100 bytes, the
        // interval is min(250, 25) = 25 ms and the page takes 2.5 s, a quarter of the cap. The
        // floor of 1 ms keeps a large page from getting an interval of 0.
        return Behaviour::trickle(page, milliseconds(std::max<int64_t>(1, interval)));
    }
    if (kind == "too slow")
        return Behaviour::workingProxy().delayed(milliseconds(receive + 2000));
    if (kind == "silent")
        return Behaviour::silent();
    if (kind == "trickle past the cap") {
        // A byte every twentieth of the receive timeout keeps every wait short; the page would
        // take twice the send cap, with the marker at its very end.
        const int32_t interval = std::max(1, receive / 20);
        // With a receive timeout of 5000 ms and a send cap of 10000 ms, a byte goes out every 250
        // ms and the filler is 80 bytes, so 20 s pass before the marker. The floor of 1 on the
        // interval also prevents a division by zero here.
        const std::size_t filler = static_cast<std::size_t>(2 * cap / interval);
        return Behaviour::trickle(std::string(filler, 'x') + MARKER_UTF8, milliseconds(interval));
    }
    if (kind == "full accept queue")
        return Behaviour::backlogged();
    if (kind == "marker in code page 936 only")
        return Behaviour::page("<p>" + MARKER_CP936 + "</p>");
    return Behaviour::workingProxy();
}

// Rounds to the nearest row, but gives at least one so that no kind drops out of a short list: 5
// per thousand makes 2 of 300 rows (2000 / 1000), and of 50 rows 0, raised to 1.
std::size_t countFor(int perThousand, std::size_t rows)
{
    return std::max<std::size_t>(1, (rows * static_cast<std::size_t>(perThousand) + 500) / 1000);
}

// `prefix` padded with `filler` to exactly LONG_LINE_BYTES.
std::string longLine(const std::string& prefix, const std::string& filler)
{
    std::string line = prefix;
    // Stops before a filler would overshoot, so a two-byte character is never cut in half; spaces
    // fill the rest. The filler must not be empty, or the loop would not end, and the prefix must
    // not exceed LONG_LINE_BYTES, or the unsigned subtraction below would wrap.
    while (line.size() + filler.size() <= LONG_LINE_BYTES)
        line += filler;
    line.append(LONG_LINE_BYTES - line.size(), ' ');
    return line;
}

// Lines in the proxy forms and odd forms around the working proxy `w`, and texts that name no
// usable proxy at all. None holds a host name. Every byte of 0x80 or above has its partner, so
// that no line end is taken into a double-byte character on import.
std::vector<HostileLine> oddLines(const std::string& w)
{
    // `w` must be a bare address and port, since the forms add text on both sides of it. Some
    // lines hold `w` and still must fail: a working proxy is in reach, but the form around it is
    // not to be accepted.
    return {
        {"", "empty line", Expect::Fails},
        {"   ", "spaces only", Expect::Fails},
        {" " + w, "leading space", Expect::Works},
        {w + "  ", "trailing spaces", Expect::Works},
        {"\t" + w, "leading tab", Expect::Works},
        {"http://" + w, "with its scheme", Expect::Works},
        {"HTTP://" + w + "/", "scheme in capitals and a path", Expect::Works},
        {"user:secret@" + w, "credentials in front", Expect::Works},
        {w + ":user:secret", "credentials behind the port", Expect::Works},
        {longLine(w + "/", "p"), "10,000 bytes behind a working proxy", Expect::Works},
        {w + MARKER_CP936, "code page 936 bytes behind the port", Expect::Fails},
        {MARKER_CP936, "code page 936 bytes only", Expect::Fails},
        {"\xFF\xFE\x80\x81", "bytes of no encoding", Expect::Fails},
        {"\xE4\xBB\xA3\xE7\x90\x86 \xE5\x9C\xB0\xE5\x9D\x80", "UTF-8 words", Expect::Fails},
        {std::string(LONG_LINE_BYTES, ' '), "10,000 spaces", Expect::Fails},
        {longLine("", "\xB0\xA1"), "10,000 bytes of code page 936", Expect::Fails},
        {w + "\rX", "lone CR", Expect::Fails},
        {"127.0.0.1:", "no port", Expect::Fails},
        {"127.0.0.1:99999", "port out of range", Expect::Fails},
        {"ftp://" + w, "a scheme of no proxy", Expect::Fails},
        {"@" + w, "empty credentials", Expect::Fails},
    };
}

// A status as a failure message names it, in the order of RowStatus; none: the row is missing.
std::string statusName(std::optional<RowStatus> status)
{
    // Indexed by the enumerator's value, so a change to RowStatus must be made here as well. A
    // name too few would leave a null pointer, from which no std::string may be built.
    static const char* const NAMES[ROW_STATUS_COUNT] = {"waiting", "checking", "works", "failed"};
    return status ? NAMES[static_cast<int>(*status)] : "missing";
}

} // namespace

HostileFarm::HostileFarm(std::size_t rows, const ProbeSettings& probe, uint32_t seed)
    : m_probe(probe)
{
    (void)RaiseOpenFileLimit();
    // Needed before any addKind() call, which asks probeUrl() for the origin's address.
    m_origin = std::make_unique<ScriptedServer>(Behaviour::workingProxy());

    std::size_t planned = REAL_PROXY_KINDS * countFor(REAL_PROXY_PER_THOUSAND, rows);
    for (const KindPlan& plan : PLANS)
        planned += countFor(plan.perThousand, rows);
    const std::size_t oddSets = std::max<std::size_t>(1, rows / ROWS_PER_ODD_SET);
    // The address is a dummy, as only the number of lines counts; a form added to oddLines() is
    // thus planned for without a change here.
    const std::size_t odd = oddSets * oddLines("127.0.0.1:1").size();
    const std::size_t working = rows > planned + odd ? rows - planned - odd : 1;
    // Must be the first kind added: it fills m_workingAddresses, which addRealProxies() and
    // workingAddress() read.
    addKind(WORKING.kind, WORKING.expect, working,
            (working + WORKING.rowsPerServer - 1) / WORKING.rowsPerServer);
    for (const KindPlan& plan : PLANS) {
        const std::size_t count = countFor(plan.perThousand, rows);
        addKind(plan.kind, plan.expect, count,
                (count + plan.rowsPerServer - 1) / plan.rowsPerServer);
    }
    addRealProxies(rows);
    for (std::size_t set = 0; set < oddSets; ++set) {
        // Each set is built around the next working proxy, starting over when there are more sets
        // than proxies.
        const std::vector<HostileLine> lines = oddLines(workingAddress(set));
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    }
    // The seed fixes the order only for a given standard library, as std::shuffle's use of the
    // generator is left to the implementation.
    std::shuffle(m_lines.begin(), m_lines.end(), std::mt19937(seed));
}

// Defined here, where the server classes are complete: the header only declares them, and
// unique_ptr needs the whole type to delete it.
HostileFarm::~HostileFarm() = default;

std::string HostileFarm::probeUrl() const
{
    return m_origin->url("/");
}

std::string HostileFarm::listFile() const
{
    // The text mixes encodings and contains a lone CR, so it must reach the disk as raw bytes,
    // without any conversion.
    std::string text;
    for (const HostileLine& line : m_lines)
        text += line.bytes + "\r\n";
    return text;
}

std::size_t HostileFarm::rowsReachingTheReplyCap() const
{
    return static_cast<std::size_t>(
        std::count_if(m_lines.begin(), m_lines.end(), [](const HostileLine& line) {
            // Goes by the names in PLANS: the prefix takes in both oversized kinds, with the
            // marker before and past the cap.
            return line.kind == "endless" || line.kind.starts_with("oversized");
        }));
}

int64_t HostileFarm::CheckBoundMilliseconds(const ProbeSettings& probe)
{
    // A send cap of 10000 ms gives 10000 + 200 + 800 = 11000 ms.
    return probe.limits.maxSendMilliseconds + POLL_SLACK_MILLISECONDS + WINDOW_CALLS_MILLISECONDS;
}

void HostileFarm::addKind(const std::string& kind, Expect expect, std::size_t count,
                          std::size_t servers)
{
    std::vector<std::string> addresses;
    const std::string originUrl = probeUrl();
    for (std::size_t i = 0; i < servers; ++i) {
        m_servers.push_back(
            std::make_unique<ScriptedServer>(behaviourOf(kind, m_probe, originUrl)));
        // The reference stays valid while m_servers grows, because the vector moves only the
        // pointers.
        ScriptedServer& server = *m_servers.back();
        if (kind == "redirect to the marker")
            server.route("/moved", Behaviour::workingProxy());
        addresses.push_back(server.address());
    }
    if (kind == WORKING.kind)
        m_workingAddresses = addresses;
    addLines(kind, expect, count, addresses);
}

// The real proxies carry the probe to the origin, which serves the marker. A proxy program that
// is not installed leaves its rows to working proxies of the test bed.
void HostileFarm::addRealProxies(std::size_t rows)
{
    const std::size_t count = countFor(REAL_PROXY_PER_THOUSAND, rows);
    const std::string user = PROXY_USER;
    if (!TinyProxy::executable().empty()) {
        m_httpProxy = std::make_unique<TinyProxy>();
        m_passwordProxy =
            std::make_unique<TinyProxy>(TinyProxyOptions{PROXY_USER, HTTP_PROXY_PASSWORD});
        addLines("tinyproxy", Expect::Works, count, {m_httpProxy->address()});
        // Rows alternate between credentials in front of the address and behind the port. Below
        // 375 rows the count is 1 and only the first form appears.
        addLines("tinyproxy with its password", Expect::Works, count,
                 {user + ":" + HTTP_PROXY_PASSWORD + "@" + m_passwordProxy->address(),
                  m_passwordProxy->address() + ":" + user + ":" + HTTP_PROXY_PASSWORD});
        addLines("tinyproxy without its password", Expect::Fails, count,
                 {m_passwordProxy->address(), "soak:wrong@" + m_passwordProxy->address()});
    } else {
        // Three batches, as many as the branch above adds, keep the list at its planned length;
        // the branch for microsocks does the same with two. All of these rows must work, including
        // those that replace the wrong-password batch.
        addLines(WORKING.kind, WORKING.expect, 3 * count, m_workingAddresses);
    }
    if (!MicroSocks::executable().empty()) {
        m_socks5Proxy = std::make_unique<MicroSocks>();
        // The program gets the plain password and the line the escaped one, so these rows work
        // only if the check decodes %40 before it logs in.
        m_socks5PasswordProxy = std::make_unique<MicroSocks>(
            MicroSocksOptions{"127.0.0.1", PROXY_USER, SOCKS_PROXY_PASSWORD});
        addLines(
            "SOCKS5", Expect::Works, count,
            {"socks5://" + m_socks5Proxy->authority(), "socks5h://" + m_socks5Proxy->authority()});
        addLines("SOCKS5 with its password", Expect::Works, count,
                 {"socks5://" + user + ":" + SOCKS_PROXY_PASSWORD_ESCAPED + "@" +
                  m_socks5PasswordProxy->authority()});
    } else {
        addLines(WORKING.kind, WORKING.expect, 2 * count, m_workingAddresses);
    }
    m_socks4Proxy = std::make_unique<Socks4Server>();
    addLines("SOCKS4", Expect::Works, count,
             {"socks4://" + m_socks4Proxy->authority(), "socks4a://" + m_socks4Proxy->authority()});
}

void HostileFarm::addLines(const std::string& kind, Expect expect, std::size_t count,
                           const std::vector<std::string>& texts)
{
    // Deals the texts out in turn, which spreads the rows evenly over a kind's servers. `texts`
    // must not be empty, as the index is taken modulo its size; the callers pass at least one.
    for (std::size_t i = 0; i < count; ++i)
        m_lines.push_back({texts[i % texts.size()], kind, expect});
}

std::string HostileFarm::workingAddress(std::size_t index) const
{
    // Reports a wrong order of construction instead of taking a remainder by zero below.
    if (m_workingAddresses.empty())
        throw std::logic_error("the working proxies come first");
    return m_workingAddresses[index % m_workingAddresses.size()];
}

ResultFileLines ReadResultFileLines(const std::string& path)
{
    // A file that cannot be opened reads as empty and so gives no lines with `whole` still true; a
    // caller that needs the file to exist must check that itself.
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    ResultFileLines result;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        // What follows the last CR LF is a line cut short. It is kept, but marks the result:
        // "a\r\nb" gives two lines and whole = false, while "a\r\n" gives one line and ends the
        // loop with `whole` untouched.
        if (end == std::string::npos) {
            result.whole = false;
            result.lines.push_back(content.substr(start));
            break;
        }
        result.lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

std::vector<std::string> WrongOutcomes(const std::vector<HostileLine>& lines,
                                       const std::vector<RowStatus>& statuses,
                                       const std::vector<std::string>& infos, bool waitingAllowed)
{
    struct Tally {
        std::size_t wrong = 0;
        std::size_t rows = 0;
        std::string wrongRows;
    };
    // The map groups rows by kind and sorts the messages by its name, whatever order the shuffle
    // gave the lines.
    std::map<std::string, Tally> tallies;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const HostileLine& line = lines[row];
        // A row beyond the end of `statuses` has no status. It counts as wrong even with
        // waitingAllowed, because an empty optional does not equal Waiting.
        const std::optional<RowStatus> status =
            row < statuses.size() ? std::optional(statuses[row]) : std::nullopt;
        Tally& tally = tallies[line.kind];
        // Counted before the waiting rows are skipped, so the total in a message includes rows
        // that were never checked.
        ++tally.rows;
        const bool final = status && IsOutcome(*status);
        if (!final && waitingAllowed && status == RowStatus::Waiting)
            continue;
        // Both sides are compared as yes or no: a line expected to fail agrees with any final
        // status other than Working.
        const bool agrees =
            final && (status == RowStatus::Working) == (line.expect == Expect::Works);
        if (agrees)
            continue;
        ++tally.wrong;
        const std::string info = row < infos.size() ? AnsiToUtf8(infos[row]) : std::string();
        tally.wrongRows += "\n  row " + std::to_string(row) + " (" + statusName(status) +
                           "): " + (info.empty() ? "no reason given" : info);
    }
    std::vector<std::string> messages;
    for (const auto& [kind, tally] : tallies) {
        if (tally.wrong > 0)
            messages.push_back(kind + ": " + std::to_string(tally.wrong) + " of " +
                               std::to_string(tally.rows) + " rows wrong:" + tally.wrongRows);
    }
    return messages;
}

std::vector<std::string> WorkingLines(const std::vector<HostileLine>& lines,
                                      const std::vector<RowStatus>& statuses)
{
    std::vector<std::string> working;
    // Ends at the shorter of the two vectors, so rows without a status are left out.
    for (std::size_t row = 0; row < lines.size() && row < statuses.size(); ++row) {
        if (statuses[row] == RowStatus::Working)
            working.push_back(lines[row].bytes);
    }
    // Sorting by bytes allows a comparison that ignores the order in which lines were recorded.
    // Duplicates stay, since rows that share a server can hold the same text, so the other side
    // must be sorted and keep its duplicates too.
    std::sort(working.begin(), working.end());
    return working;
}

} // namespace testbed
