#pragma once
// Whether a host is on a proxy bypass list, so that its requests go out directly.
//
// The list holds entries separated by ";", "," or white space. An entry is a host name that may
// contain "*" wildcards ("*.example.com", "10.*"), compared ignoring letter case, or "<local>",
// which stands for every host name without a dot.

#include <string_view>

[[nodiscard]] bool BypassesProxy(std::string_view bypassList, std::string_view host);
