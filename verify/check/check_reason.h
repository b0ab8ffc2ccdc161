#pragma once
// Why a check ended as it did and how long it took, in words for the list's info tips (code page
// 936, like every text of the window). Never names the proxy, so no credential can show.
// Pure; any thread may call them.

#include <cstdint>
#include <string>

#include "verify/check/check_report.h"
#include "verify/check/judge_verdict.h"
#include "web/http_outcome.h"

// True when the send ended before anything went out: the probe URL or the proxy line was unusable.
[[nodiscard]] bool SentNothing(const HttpOutcome& outcome);

// The reason of a check that ran: "代理可用" with the reply's status when the reply passed its
// tests, otherwise what stopped the request or what the reply lacked or held; then the redirect
// target, if any, and always last the milliseconds. A send that sent nothing (SentNothing) gets
// why, then "，未发送请求", and no time.
[[nodiscard]] std::string DescribeCheck(const HttpOutcome& outcome, ReplyVerdict verdict,
                                        int64_t milliseconds);

// True when the send ended before any reply came, in a way that may go otherwise the next time:
// the connection was refused, failed, timed out or was closed, or a name was not found.
[[nodiscard]] bool WorthAnotherTry(const HttpOutcome& outcome);

// "，共尝试 3 次" for the row's tip of a check that took more than one try; empty for one try.
[[nodiscard]] std::string DescribeTries(int32_t tries);

// What the judge told, to follow a working proxy's reason: "；匿名度：高匿，出口地址：192.0.2.1",
// or why the anonymity is unknown ("；匿名度未知：裁判页连接超时").
[[nodiscard]] std::string DescribeJudge(const JudgeVerdict& verdict);

// Why the user's own address is unknown for the run, for pane 1: the judge's fetch without a
// proxy ended as `outcome` (a reply that named no client address when it was whole).
[[nodiscard]] std::string DescribeOwnAddressUnknown(const HttpOutcome& outcome);

// How a fetch ended as a stable word, as ReasonCode words a check that ended that way
// ("connect_timeout"; "no_marker" for a whole reply).
[[nodiscard]] const char* OutcomeCode(const HttpOutcome& outcome);

// The reason of a check that had no proxy to send its request through: "代理为空，未发送请求".
[[nodiscard]] std::string DescribeEmptyProxy();

// The same reason as a stable English word for scripts ("ok", "refused", "connect_timeout",
// "no_marker", "bad_line", "empty", ...): one per way a check can end, never translated or
// reworded, so records stay comparable between versions. Pure.
[[nodiscard]] const char* ReasonCode(const CheckReport& report);
