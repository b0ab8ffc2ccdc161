/*
 * Stores the added kinds as ordinary json-c ints and strings and tells them apart by a userdata
 * pointer to one of three static marks. The constructors attach a mark, jsonKindOf looks for it
 * after switching on the json-c type, and the readers turn the stored bytes back into values. The
 * readers do not check the mark, so a caller should ask jsonKindOf first.
 */
#include "web/json_kinds.h"

#include <json-c/json.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Only the addresses matter: no userdata json-c sets can equal them.
using KindMark = char;
KindMark int64Mark;
KindMark bytesMark;
KindMark dateMark;

constexpr size_t DATE_FIELDS = 8;
constexpr size_t DATE_BYTES = 2 * DATE_FIELDS;

json_object* marked(json_object* value, KindMark& mark)
{
    // The marks have static storage, so no delete callback is needed. A failed allocation passes
    // through as nullptr.
    if (value != nullptr)
        json_object_set_userdata(value, &mark, nullptr);
    return value;
}

bool isMarked(json_object* value, const KindMark& mark)
{
    return json_object_get_userdata(value) == &mark;
}

// This order is the stored layout, with the day of the week before the day. Writing and reading
// both go through it, so they stay in step.
std::array<uint16_t*, DATE_FIELDS> fieldsOf(JsonDate& d)
{
    return {&d.year, &d.month,  &d.dayOfWeek, &d.day,
            &d.hour, &d.minute, &d.second,    &d.milliseconds};
}

JsonKind intKind(json_object* value)
{
    // The mark is tested before the range, so a marked 5 stays Int64. Unmarked, 2147483647 is Int
    // and 2147483648 is Int64.
    if (isMarked(value, int64Mark))
        return JsonKind::Int64;
    const int64_t number = json_object_get_int64(value);
    return number < INT32_MIN || number > INT32_MAX ? JsonKind::Int64 : JsonKind::Int;
}

JsonKind stringKind(json_object* value)
{
    if (isMarked(value, bytesMark))
        return JsonKind::Bytes;
    if (isMarked(value, dateMark))
        return JsonKind::Date;
    return JsonKind::String;
}

} // namespace

json_object* newJsonInt64(int64_t value)
{
    return marked(json_object_new_int64(value), int64Mark);
}

json_object* newJsonBytes(std::string_view bytes)
{
    // json-c takes the length as an int, so a larger size is refused before the cast.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    return marked(json_object_new_string_len(bytes.data(), static_cast<int>(bytes.size())),
                  bytesMark);
}

json_object* newJsonDate(const JsonDate& date)
{
    // fieldsOf hands out mutable pointers, hence the copy.
    JsonDate copy = date;
    std::array<char, DATE_BYTES> bytes{};
    size_t i = 0;
    for (const uint16_t* field : fieldsOf(copy)) {
        // Low byte first: the year 1994 is 0x07CA and is stored as CA 07.
        bytes[i++] = static_cast<char>(*field & 0xFF);
        bytes[i++] = static_cast<char>(*field >> 8);
    }
    return marked(json_object_new_string_len(bytes.data(), static_cast<int>(bytes.size())),
                  dateMark);
}

JsonKind jsonKindOf(json_object* value)
{
    switch (json_object_get_type(value)) {
    case json_type_null:
        return JsonKind::Null;
    case json_type_boolean:
        return JsonKind::Boolean;
    case json_type_double:
        return JsonKind::Double;
    case json_type_int:
        return intKind(value);
    case json_type_string:
        return stringKind(value);
    case json_type_object:
        return JsonKind::Object;
    case json_type_array:
        return JsonKind::Array;
    }
    return JsonKind::Null;
}

JsonDate readJsonDate(json_object* value)
{
    JsonDate date;
    // Any other length gives a default JsonDate, and the loop below can rely on 16 bytes.
    if (json_object_get_string_len(value) != DATE_BYTES)
        return date;
    // Read as unsigned, since a negative char such as CA would spread its sign over the high byte
    // when combined.
    const auto* bytes = reinterpret_cast<const unsigned char*>(json_object_get_string(value));
    size_t i = 0;
    for (uint16_t* field : fieldsOf(date)) {
        *field = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
        i += 2;
    }
    return date;
}

JsonBytes readJsonBytes(json_object* value)
{
    const char* data = json_object_get_string(value);
    const int length = json_object_get_string_len(value);
    if (data == nullptr || length <= 0)
        return {};
    // The explicit length keeps zero bytes inside the data.
    return JsonBytes{std::string(data, static_cast<size_t>(length))};
}
