#pragma once
// How well a working proxy hides the user, from what a judge page saw of the request that came
// through it. Pure; any thread.
//
//   "透明" (transparent): the user's own address stands in a header that the proxy added
//       (X-Forwarded-For, Forwarded, X-Real-IP, Client-IP, Via, ...): the far end learns it.
//   "匿名" (anonymous): headers of a proxy are there (also Via, Proxy-Connection, X-Proxy-ID),
//       but none names the user's address.
//   "高匿" (elite): the request arrived as if the proxy had sent it itself.
// The exit address the judge saw grades nothing by itself: a proxy on the user's own machine or
// network comes out at the user's own address.

#include "verify/check/ip_address.h"
#include "verify/check/judge_reply.h"
#include "verify/list/anonymity.h"

[[nodiscard]] Anonymity GradeAnonymity(const JudgeReply& reply, const IpAddress& ownAddress);

// Whether a header of this name (lower case, as JudgeReply has it) is one a proxy adds to say
// that it carried the request, or for whom.
[[nodiscard]] bool IsProxyHeader(std::string_view name);
