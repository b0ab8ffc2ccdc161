/*
 * Checks how a limit on open file descriptors is shared out in a run. The cases climb from one
 * proxy line, which may or may not need its host name looked up, to a list, where one such line
 * raises the cost of each worker, and then to the workers a limit carries and the use made of what
 * they leave over. Most expected values are built from the header's own constants, so changing a
 * constant moves both sides; the 3 descriptors of a plain check are written out.
 */
#include "verify/list/proxy_look_up.h"
#include "verify/list/row_store.h"
#include "verify/run/descriptor_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct HostCase {
    std::string_view proxy;
    bool needsLookUp;
};

void PrintTo(const HostCase& c, std::ostream* out)
{
    *out << '"' << c.proxy << '"';
}

class ProxyHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ProxyHost, NeedsALookUpOnlyWhenTheLineNamesAProxyByHostName)
{
    EXPECT_EQ(ProxyNeedsLookUp(GetParam().proxy), GetParam().needsLookUp) << GetParam().proxy;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyHost,
    ::testing::Values(
        HostCase{"1.2.3.4:8080", false}, HostCase{"http://user:p@ss@10.0.0.1:3128", false},
        HostCase{"socks5://127.0.0.1:1080/", false}, HostCase{"[::1]:8080", false},
        HostCase{" 1.2.3.4:80 ", false}, // read as the client does
        HostCase{"10.0.0.1:80:user:pass", false}, HostCase{"proxy.example:8080", true},
        HostCase{"socks5h://u:p@proxy.example:1080", true}, HostCase{"1.2.3.4.5:80", true},
        // Lines that name no proxy are never requested.
        HostCase{"1.2.3.4", false}, HostCase{"[::1", false}, HostCase{"proxy.example", false},
        HostCase{"", false}));

TEST(DescriptorBudget, ListNamingAnyHostNeedsTheResolversDescriptorsToo)
{
    RowStore rows;
    for (const char* line : {"1.2.3.4:80", "", "[::1]:80"})
        (void)rows.appendRow({}, line);
    // Two address literals and an empty line leave the list at the cheap rate; the single host
    // name added next raises it for the whole list.
    EXPECT_EQ(DescriptorsPerWorker(rows.anyNeedsLookUp()), DESCRIPTORS_PER_CHECK);
    (void)rows.appendRow({}, "proxy.example:80");
    EXPECT_EQ(DescriptorsPerWorker(rows.anyNeedsLookUp()), DESCRIPTORS_PER_LOOKING_UP_CHECK);
}

TEST(DescriptorBudget, LimitCarriesWhatIsLeftAfterTheReserve)
{
    // A limit that only covers the reserve carries no worker at all.
    EXPECT_EQ(MaxWorkersFor(RESERVED_DESCRIPTORS, DESCRIPTORS_PER_CHECK), 0);
    EXPECT_EQ(MaxWorkersFor(1024, DESCRIPTORS_PER_CHECK), (1024 - RESERVED_DESCRIPTORS) / 3);
    // Only a lower bound is checked, because an unlimited process has no count to derive from the
    // limit.
    EXPECT_GE(MaxWorkersFor(RLIM_INFINITY, DESCRIPTORS_PER_LOOKING_UP_CHECK), 10'000);
    // DescriptorsNeededFor and MaxWorkersFor must be exact inverses: the needed count carries just
    // these workers, and one descriptor less loses one of them, so for 1 worker the answer drops
    // to 0.
    for (const int32_t workers : {1, 64, 10'000}) {
        const rlim_t needed = DescriptorsNeededFor(workers, DESCRIPTORS_PER_LOOKING_UP_CHECK);
        EXPECT_EQ(MaxWorkersFor(needed, DESCRIPTORS_PER_LOOKING_UP_CHECK), workers);
        EXPECT_EQ(MaxWorkersFor(needed - 1, DESCRIPTORS_PER_LOOKING_UP_CHECK), workers - 1);
    }
}

// What a run whose lines come as they are checked has beside its workers: the looking-up checks
// and the connect pass never take more than the limit leaves, and neither goes without while
// there is room for both.
TEST(DescriptorBudget, SpareDescriptorsGoToLookingUpChecksAndThePass)
{
    // Fixed cost of the connect pass before it opens a single connection: its look-up threads and
    // its own descriptors.
    constexpr rlim_t PASS_OWN =
        CONNECT_PASS_LOOK_UP_THREADS * DESCRIPTORS_PER_LOOK_UP + DESCRIPTORS_OF_CONNECT_PASS;
    struct Case {
        rlim_t limit;
        int32_t workers;
        bool pass;
        bool onLoops; // the checks wait on transfer loops, not each on a pool thread
    };
    // The cases run from ample room to almost none: 320 workers at 3 descriptors each take 960 of
    // 1024, so at most 64 are left for the reserve and everything else.
    for (const Case c : {Case{20'000, 6'000, false, false}, Case{20'000, 6'000, true, false},
                         Case{20'000, 100, true, false}, Case{1'024, 300, true, false},
                         Case{1'024, 320, true, false}, Case{1'024, 320, false, false},
                         Case{20'000, 19'000, true, true}, Case{20'000, 5'000, true, true},
                         Case{1'024, 960, false, true}}) {
        const rlim_t perCheck = c.onLoops ? DESCRIPTORS_PER_LOOP_CHECK : DESCRIPTORS_PER_CHECK;
        const rlim_t perLookingUp =
            c.onLoops ? DESCRIPTORS_PER_LOOKING_UP_LOOP_CHECK : DESCRIPTORS_PER_LOOKING_UP_CHECK;
        // A looking-up check already holds the descriptors of a plain one, so only the difference
        // is charged to the spare ones.
        const rlim_t more = perLookingUp - perCheck;
        const WorkerBudget budget{c.limit, perCheck, MaxWorkersFor(c.limit, perCheck)};
        ASSERT_TRUE(budget.carries(c.workers));
        const SpareDescriptors shared =
            ShareSpareDescriptors(budget, c.workers, c.pass, perLookingUp);
        const rlim_t spare = c.limit - DescriptorsNeededFor(c.workers, perCheck);
        // Strictly greater: with exactly PASS_OWN spare, the pass could not open even one
        // connection.
        const bool passFits = c.pass && spare > PASS_OWN;
        const rlim_t used = static_cast<rlim_t>(shared.lookingUpChecks) * more +
                            static_cast<rlim_t>(shared.passConnects) + (passFits ? PASS_OWN : 0);
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.workers) +
                     (c.onLoops ? " on loops" : ""));
        EXPECT_LE(used, spare);
        EXPECT_LE(shared.lookingUpChecks, c.workers);
        EXPECT_EQ(shared.passConnects > 0, passFits);
        // With the pass running, the exact split is left open and only a minimum of one looking-up
        // check is asked for. Without it, the spare descriptors all go to looking-up checks,
        // rounded down and capped at the number of workers.
        if (passFits)
            EXPECT_GE(shared.lookingUpChecks, std::min<int64_t>(c.workers, 1));
        else
            EXPECT_EQ(shared.lookingUpChecks,
                      std::min<int64_t>(c.workers, static_cast<int64_t>(spare / more)));
    }
    const WorkerBudget unbounded{RLIM_INFINITY, DESCRIPTORS_PER_CHECK,
                                 MaxWorkersFor(RLIM_INFINITY, DESCRIPTORS_PER_CHECK)};
    // Without a limit, other caps decide: the 200 workers bound the looking-up checks and
    // MAX_PASS_CONNECTS bounds the pass.
    const SpareDescriptors shared = ShareSpareDescriptors(unbounded, 200, true);
    EXPECT_EQ(shared.lookingUpChecks, 200);
    EXPECT_EQ(shared.passConnects, MAX_PASS_CONNECTS);
}

} // namespace
