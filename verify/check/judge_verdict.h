#pragma once
// What the judge's fetch through a working proxy tells: the anonymity grade and the exit address,
// or why it tells nothing ("未知"). The proxy works either way: the judge never changes the
// verdict of the probe. Pure; any thread.

#include <optional>
#include <string_view>

#include "verify/check/ip_address.h"
#include "verify/list/anonymity.h"
#include "web/http_outcome.h"

enum class JudgeFailure {
    None,
    OwnAddressUnknown, // the judge answered, but there is no own address to grade against
    RequestFailed,     // the fetch did not bring a whole reply (see `request`)
    ReplyTooLarge,
    NotAnEcho,
    AddressUnreadable,
    ConflictingAddress,
};

struct JudgeVerdict {
    Anonymity anonymity = Anonymity::Unknown;
    std::optional<IpAddress> exitAddress; // the client address the judge saw, when it named one
    JudgeFailure failure = JudgeFailure::None;
    HttpOutcome request; // how the fetch ended
};

// The verdict of one fetch of the judge through a proxy: `outcome` and `body` as the client gave
// them, `ownAddress` the user's own address when known.
[[nodiscard]] JudgeVerdict JudgeFetched(const HttpOutcome& outcome, std::string_view body,
                                        const std::optional<IpAddress>& ownAddress);
