#pragma once
// A handle on a tree of reference-counted json-c values.
//
// A JSON is empty (no value; also how a JSON null is held), holding (one counted reference) or
// invalid (the last JSON_Parse failed; treated exactly like empty). Values are shared, not copied,
// between documents. Not thread-safe: json-c's reference counts are plain integers, so a document
// and every value shared with it must be used by one thread at a time (callers hold a lock).
// How the added kinds (64-bit integer, date, byte string) ride on json-c values: web/json_kinds.h.

#include "web/json_values.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

struct json_object;

class JSON;

// What JSON_SetMember and JSON_ArrayAppend accept. Texts are byte strings (code page 936 in this
// system) stored up to their first zero byte. A JSON argument shares its value.
using JsonArgument =
    std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, int64_t, float, double,
                 std::string, JsonBytes, JsonDate, std::reference_wrapper<const JSON>>;

// What JSON_GetMember gives: int32_t 0 when there is no such member, it is null, or it holds an
// object or an array.
using JsonValue = std::variant<int32_t, bool, double, std::string, int64_t, JsonDate, JsonBytes>;

class JSON {
  public:
    JSON();
    ~JSON();
    JSON(const JSON&) = delete;
    JSON& operator=(const JSON&) = delete;
    JSON(JSON&& other) noexcept;
    JSON& operator=(JSON&& other) noexcept;

    // The held value, or nullptr when empty or invalid. For the unit's own use and for tests.
    json_object* value() const { return m_value; }
    bool isInvalid() const { return m_invalid; }

    // Takes over one reference (may be nullptr); releases the old one.
    void reset(json_object* value = nullptr, bool invalid = false);

  private:
    json_object* m_value = nullptr;
    bool m_invalid = false;
};

// Parses `text` (json-c's grammar plus unquoted member names, #Internet date# and <base64>).
// True when valid; "null" leaves the JSON empty. On failure the JSON becomes invalid.
[[nodiscard]] bool JSON_Parse(JSON& json, std::string_view text);

// Makes the JSON an object (replacing anything else) and sets `name` to `value`; an existing member
// of that name is removed first, so the member moves to the end.
void JSON_SetMember(JSON& json, const std::string& name, const JsonArgument& value = {});

[[nodiscard]] JsonValue JSON_GetMember(const JSON& json, const std::string& name);

// The number of elements when the JSON holds an array, else 0.
[[nodiscard]] int32_t JSON_ArrayLength(const JSON& json);

// A new JSON sharing element `index`; empty when not an array, out of range or null.
[[nodiscard]] JSON JSON_ArrayItem(const JSON& json, int32_t index);

// Takes element `index` out of the array: the result holds the array's own reference and the
// element becomes null where it stood, so the length and every other index stay as they were and
// the element is freed as soon as its last other holder lets go. Empty, and nothing changed, when
// not an array, out of range or null (also when it was taken before).
[[nodiscard]] JSON JSON_ArrayTake(JSON& json, int32_t index);

// Puts `value` at element `index` of the array in place of what stood there (released), so an
// element taken before can be used again; `index` at the length appends. False, with nothing
// changed, when the JSON is no array or `index` is out of range.
bool JSON_ArrayPut(JSON& json, int32_t index, const JsonArgument& value);

// Makes the JSON an array (replacing anything else) and appends each value in order.
void JSON_ArrayAppend(JSON& json, const JsonArgument& value);
void JSON_ArrayAppend(JSON& json, std::initializer_list<JsonArgument> values);
