#include "verify/list/proxy_look_up.h"
#include "verify/run/descriptor_budget.h"

#include <gtest/gtest.h>

#include <ostream>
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
    EXPECT_EQ(DescriptorsPerWorker({"1.2.3.4:80", "", "[::1]:80"}), DESCRIPTORS_PER_CHECK);
    EXPECT_EQ(DescriptorsPerWorker({"1.2.3.4:80", "proxy.example:80"}),
              DESCRIPTORS_PER_LOOKING_UP_CHECK);
}

TEST(DescriptorBudget, LimitCarriesWhatIsLeftAfterTheReserve)
{
    EXPECT_EQ(MaxWorkersFor(RESERVED_DESCRIPTORS, DESCRIPTORS_PER_CHECK), 0);
    EXPECT_EQ(MaxWorkersFor(1024, DESCRIPTORS_PER_CHECK), (1024 - RESERVED_DESCRIPTORS) / 3);
    EXPECT_GE(MaxWorkersFor(RLIM_INFINITY, DESCRIPTORS_PER_LOOKING_UP_CHECK), 10'000);
    for (const int32_t workers : {1, 64, 10'000}) {
        const rlim_t needed = DescriptorsNeededFor(workers, DESCRIPTORS_PER_LOOKING_UP_CHECK);
        EXPECT_EQ(MaxWorkersFor(needed, DESCRIPTORS_PER_LOOKING_UP_CHECK), workers);
        EXPECT_EQ(MaxWorkersFor(needed - 1, DESCRIPTORS_PER_LOOKING_UP_CHECK), workers - 1);
    }
}

} // namespace
