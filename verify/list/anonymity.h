#pragma once
// The one vocabulary of a working proxy's anonymity, as a judge page lets the check grade it:
// its stable code for records and scripts, and the text a front end shows. Every front end works
// on the enum; the texts are made here from it and nothing reads them back. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Anonymity : uint8_t {
    Unknown,     // no judge, no own address, or a judge reply that could not be read
    Transparent, // a header the proxy added names the user's own address
    Anonymous,   // the proxy announces itself, but not the user's address
    Elite,       // no header of a proxy at all
};

inline constexpr int ANONYMITY_COUNT = 4;

// From the least to the most hidden, unknown first: also the order the list sorts them in.
inline constexpr Anonymity ALL_ANONYMITIES[ANONYMITY_COUNT] = {
    Anonymity::Unknown, Anonymity::Transparent, Anonymity::Anonymous, Anonymity::Elite};

// "unknown", "transparent", "anonymous", "elite": never translated or reworded.
[[nodiscard]] const char* AnonymityCode(Anonymity anonymity);

// The grade for one of those codes (letter case ignored); none for any other text.
[[nodiscard]] std::optional<Anonymity> AnonymityFromCode(std::string_view code);

// "未知", "透明", "匿名", "高匿" in code page 936; made once, valid for the life of the process.
[[nodiscard]] const std::string& AnonymityText(Anonymity anonymity);

// The same text in UTF-8, for front ends that label things with it (a filter's menu).
[[nodiscard]] const char* AnonymityTextUtf8(Anonymity anonymity);
