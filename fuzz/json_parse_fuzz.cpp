// Any text through the parser, then the reads and changes the system makes on a document.
#include "web/json.h"

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// These two caps bound the work on one input, however many items or members it holds.
constexpr int32_t ITEMS_TO_READ = 8;
constexpr int MEMBERS_TO_READ = 16;

void readMembers(const JSON& json)
{
    // The json-c iterator works on objects only, so arrays, plain values and null leave here.
    if (!json_object_is_type(json.value(), json_type_object))
        return;
    int read = 0;
    json_object_iterator it = json_object_iter_begin(json.value());
    const json_object_iterator end = json_object_iter_end(json.value());
    for (; read < MEMBERS_TO_READ && !json_object_iter_equal(&it, &end);
         json_object_iter_next(&it)) {
        (void)JSON_GetMember(json, json_object_iter_peek_name(&it));
        ++read;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JSON json;
    const bool valid = JSON_Parse(json, text);
    // The return value and isInvalid() must be opposites, and a failed parse must leave no value
    // behind.
    if (valid == json.isInvalid() || (!valid && json.value() != nullptr))
        std::abort();
    readMembers(json);
    (void)JSON_GetMember(json, "序号");
    const int32_t length = JSON_ArrayLength(json);
    // Starts one before the first item and runs up to one past the last: for length 3 the indexes
    // are -1 to 3, and both ends must give null. From length 8 on, the cap stops the loop before
    // the upper end.
    for (int32_t i = -1; i <= length && i < ITEMS_TO_READ; ++i) {
        const JSON item = JSON_ArrayItem(json, i);
        if ((i < 0 || i == length) && item.value() != nullptr)
            std::abort();
        readMembers(item);
    }
    // Set into itself and append to itself: both take a one-level copy.
    if (json_object_is_type(json.value(), json_type_object)) {
        JSON_SetMember(json, "self", std::cref(json));
        readMembers(json);
    }
    // One call appends two items, so whatever the text parsed to, the result must be an array of
    // at least two.
    JSON_ArrayAppend(json, {std::cref(json), std::string(text.substr(0, 16))});
    if (JSON_ArrayLength(json) < 2)
        std::abort();
    return 0;
}
