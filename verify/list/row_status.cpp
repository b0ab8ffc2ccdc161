#include "verify/list/row_status.h"

#include <array>

#include "verify/text/text_encoding.h"

namespace {

constexpr std::array<const char*, ROW_STATUS_COUNT> UTF8_TEXTS = {"等待操作", "正在验证",
                                                                  "代理可用", "代理失效"};

std::array<std::string, ROW_STATUS_COUNT> makeTexts()
{
    std::array<std::string, ROW_STATUS_COUNT> texts;
    for (int i = 0; i < ROW_STATUS_COUNT; ++i)
        texts[static_cast<std::size_t>(i)] = Utf8ToAnsi(UTF8_TEXTS[static_cast<std::size_t>(i)]);
    return texts;
}

std::size_t indexOf(RowStatus status)
{
    const auto index = static_cast<std::size_t>(status);
    return index < ROW_STATUS_COUNT ? index : 0;
}

} // namespace

const std::string& StatusText(RowStatus status)
{
    static const std::array<std::string, ROW_STATUS_COUNT> texts = makeTexts();
    return texts[indexOf(status)];
}

const char* StatusTextUtf8(RowStatus status)
{
    return UTF8_TEXTS[indexOf(status)];
}
