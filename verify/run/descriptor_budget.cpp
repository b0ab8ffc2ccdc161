#include "verify/run/descriptor_budget.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <limits>
#include <optional>
#include <string>

#include "verify/files/open_file_limit.h"
#include "web/proxy_address.h"

namespace {

bool isAddressLiteral(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
    }
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

} // namespace

bool ProxyNeedsLookUp(std::string_view proxyLine)
{
    const std::optional<ProxyAddress> proxy = ParseProxyAddress(proxyLine);
    return proxy && !isAddressLiteral(proxy->host);
}

rlim_t DescriptorsPerWorker(int64_t lineCount, const std::function<std::string(int64_t)>& lineAt)
{
    for (int64_t line = 0; line < lineCount; ++line) {
        if (ProxyNeedsLookUp(lineAt(line)))
            return DESCRIPTORS_PER_LOOKING_UP_CHECK;
    }
    return DESCRIPTORS_PER_CHECK;
}

rlim_t DescriptorsPerWorker(const std::vector<std::string_view>& proxyLines)
{
    return DescriptorsPerWorker(static_cast<int64_t>(proxyLines.size()), [&](int64_t line) {
        return std::string(proxyLines[static_cast<std::size_t>(line)]);
    });
}

int64_t MaxWorkersFor(rlim_t openFileLimit, rlim_t perWorker)
{
    if (openFileLimit == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    if (openFileLimit <= RESERVED_DESCRIPTORS)
        return 0;
    return static_cast<int64_t>((openFileLimit - RESERVED_DESCRIPTORS) / perWorker);
}

rlim_t DescriptorsNeededFor(int32_t workers, rlim_t perWorker)
{
    return RESERVED_DESCRIPTORS + static_cast<rlim_t>(workers) * perWorker;
}

WorkerBudget CurrentWorkerBudget(rlim_t perWorker)
{
    (void)RaiseOpenFileLimit();
    WorkerBudget budget;
    budget.perWorker = perWorker;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        budget.openFileLimit = limit.rlim_cur;
    budget.maxWorkers = MaxWorkersFor(budget.openFileLimit, perWorker);
    return budget;
}
