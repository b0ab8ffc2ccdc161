/*
 * Relates a number of workers to the open-file limit, in both directions. DescriptorsPerWorker
 * picks the cost of one worker by asking ProxyHostIsAddress about the entries, and that cost
 * serves as perWorker in the two calculations.
 */
#include "cli/descriptor_budget.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <limits>
#include <string>

bool ProxyHostIsAddress(std::string_view proxy)
{
    if (const std::size_t scheme = proxy.find("://"); scheme != std::string_view::npos)
        proxy.remove_prefix(scheme + 3);
    if (const std::size_t at = proxy.rfind('@'); at != std::string_view::npos)
        proxy.remove_prefix(at + 1);
    if (!proxy.empty() && proxy.front() == '[') {
        const std::size_t close = proxy.find(']');
        if (close == std::string_view::npos)
            return false;
        in6_addr address{};
        return ::inet_pton(AF_INET6, std::string(proxy.substr(1, close - 1)).c_str(), &address) == 1;
    }
    // An IPv6 address without brackets is cut at its first colon and counts as a name.
    const std::string_view host = proxy.substr(0, proxy.find_first_of(":/"));
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

rlim_t DescriptorsPerWorker(const std::vector<std::string_view>& proxies)
{
    // An empty entry is never requested.
    const bool anyLookUp = std::any_of(proxies.begin(), proxies.end(), [](std::string_view proxy) {
        return !proxy.empty() && !ProxyHostIsAddress(proxy);
    });
    return anyLookUp ? DESCRIPTORS_PER_LOOKING_UP_CHECK : DESCRIPTORS_PER_CHECK;
}

int64_t MaxWorkersFor(rlim_t openFileLimit, rlim_t perWorker)
{
    if (openFileLimit == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    // Must precede the subtraction, which is unsigned and would wrap. A limit of 1024 at 5 each
    // gives 960 / 5 = 192 workers.
    if (openFileLimit <= RESERVED_DESCRIPTORS)
        return 0;
    return static_cast<int64_t>((openFileLimit - RESERVED_DESCRIPTORS) / perWorker);
}

rlim_t DescriptorsNeededFor(int32_t workers, rlim_t perWorker)
{
    return RESERVED_DESCRIPTORS + static_cast<rlim_t>(workers) * perWorker;
}
