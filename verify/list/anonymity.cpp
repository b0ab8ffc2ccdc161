#include "verify/list/anonymity.h"

#include <array>

#include "verify/text/text_encoding.h"
#include "web/ascii_case.h"

namespace {

struct Grade {
    const char* code;
    const char* text; // UTF-8
};

// In the order of the enum.
constexpr std::array<Grade, ANONYMITY_COUNT> GRADES{{
    {"unknown", "未知"},
    {"transparent", "透明"},
    {"anonymous", "匿名"},
    {"elite", "高匿"},
}};

std::size_t indexOf(Anonymity anonymity)
{
    const auto index = static_cast<std::size_t>(anonymity);
    return index < GRADES.size() ? index : 0;
}

} // namespace

const char* AnonymityCode(Anonymity anonymity)
{
    return GRADES[indexOf(anonymity)].code;
}

std::optional<Anonymity> AnonymityFromCode(std::string_view code)
{
    for (const Anonymity anonymity : ALL_ANONYMITIES) {
        if (EqualsIgnoringAsciiCase(code, AnonymityCode(anonymity)))
            return anonymity;
    }
    return std::nullopt;
}

const std::string& AnonymityText(Anonymity anonymity)
{
    static const std::array<std::string, ANONYMITY_COUNT> texts = [] {
        std::array<std::string, ANONYMITY_COUNT> made;
        for (std::size_t i = 0; i < GRADES.size(); ++i)
            made[i] = Utf8ToAnsi(GRADES[i].text);
        return made;
    }();
    return texts[indexOf(anonymity)];
}

const char* AnonymityTextUtf8(Anonymity anonymity)
{
    return GRADES[indexOf(anonymity)].text;
}
