#pragma once
// Which checks the console program's outputs keep under --anonymity and --country: only working
// proxies whose grade and country the lists name. A list left empty keeps every one. Pure; any
// thread.

#include "cli/cli_options.h"
#include "verify/check/check_report.h"

[[nodiscard]] bool PassesFilters(const CheckReport& report, const CliOptions& options);
