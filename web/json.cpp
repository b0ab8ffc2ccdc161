#include "web/json.h"

#include "web/json_kinds.h"
#include "web/json_prepass.h"

#include <json-c/json.h>

#include <charconv>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace {

template <typename... Fs> struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Clang before 17 deduces no aggregate template arguments by itself.
template <typename... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

template <typename Visit> void forEachMember(json_object* object, Visit visit)
{
    json_object_iterator it = json_object_iter_begin(object);
    const json_object_iterator end = json_object_iter_end(object);
    for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it))
        visit(json_object_iter_peek_name(&it), json_object_iter_peek_value(&it));
}

// A new object with the same members, or a new array with the same elements; the member and
// element values are shared.
json_object* copyOneLevel(json_object* value)
{
    if (json_object_is_type(value, json_type_object)) {
        json_object* copy = json_object_new_object();
        if (copy == nullptr)
            return nullptr;
        forEachMember(value, [copy](const char* name, json_object* member) {
            json_object_object_add(copy, name, json_object_get(member));
        });
        return copy;
    }
    if (json_object_is_type(value, json_type_array)) {
        json_object* copy = json_object_new_array();
        if (copy == nullptr)
            return nullptr;
        const size_t length = json_object_array_length(value);
        for (size_t i = 0; i < length; ++i)
            json_object_array_add(copy, json_object_get(json_object_array_get_idx(value, i)));
        return copy;
    }
    return json_object_get(value);
}

// A new reference to what `argument` stores in `target`, the object or array being changed.
// Sharing the target itself would make it contain itself: a reference count that never drops
// to zero, and endless recursion for whoever walks the tree.
json_object* toValue(const JsonArgument& argument, json_object* target)
{
    return std::visit(
        Overloaded{
            [](std::monostate) -> json_object* { return nullptr; },
            [](bool b) { return json_object_new_boolean(b ? 1 : 0); },
            [](uint8_t n) { return json_object_new_int(n); },
            [](int16_t n) { return json_object_new_int(n); },
            [](int32_t n) { return json_object_new_int(n); },
            [](int64_t n) { return newJsonInt64(n); },
            [](float x) { return json_object_new_double(x); },
            [](double x) { return json_object_new_double(x); },
            [](const std::string& text) { return json_object_new_string(text.c_str()); },
            [](const JsonBytes& bytes) { return newJsonBytes(bytes.data); },
            [](const JsonDate& date) { return newJsonDate(date); },
            [target](std::reference_wrapper<const JSON> json) {
                json_object* value = json.get().value();
                return value == target ? copyOneLevel(value) : json_object_get(value);
            },
        },
        argument);
}

JsonValue fromValue(json_object* value)
{
    switch (jsonKindOf(value)) {
    case JsonKind::Boolean:
        return json_object_get_boolean(value) != 0;
    case JsonKind::Int:
        return int32_t{json_object_get_int(value)};
    case JsonKind::Int64:
        return int64_t{json_object_get_int64(value)};
    case JsonKind::Double:
        return json_object_get_double(value);
    case JsonKind::String:
        return std::string(json_object_get_string(value));
    case JsonKind::Date:
        return readJsonDate(value);
    case JsonKind::Bytes:
        return readJsonBytes(value);
    case JsonKind::Null:
    case JsonKind::Object:
    case JsonKind::Array:
        break;
    }
    return int32_t{0};
}

// What json holds once it is made to hold a value of `type` (an object or an array): the value
// it holds when that is of the type, else a new empty one in place of whatever it held.
json_object* holdContainer(JSON& json, json_type type)
{
    if (json_object_is_type(json.value(), type))
        return json.value();
    json.reset(type == json_type_object ? json_object_new_object() : json_object_new_array());
    return json.value();
}

void appendValue(json_object* array, const JsonArgument& argument)
{
    json_object* element = toValue(argument, array);
    if (json_object_array_add(array, element) != 0)
        json_object_put(element);
}

// Parsed placeholders back to what they stand for (see json_prepass.h). Returns a new reference
// to put in place of `value`, or nullptr to keep it; escaped strings are mended in place.
json_object* restoredValue(json_object* value, const JsonPrepass& prepass);

void restoreMembers(json_object* object, const JsonPrepass& prepass)
{
    std::vector<std::pair<std::string, json_object*>> replacements;
    forEachMember(object, [&](const char* name, json_object* member) {
        if (json_object* replacement = restoredValue(member, prepass))
            replacements.emplace_back(name, replacement);
    });
    // The names exist, so json-c replaces each value where it stands.
    for (auto& [name, replacement] : replacements)
        json_object_object_add(object, name.c_str(), replacement);
}

void restoreElements(json_object* array, const JsonPrepass& prepass)
{
    const size_t length = json_object_array_length(array);
    for (size_t i = 0; i < length; ++i) {
        if (json_object* replacement = restoredValue(json_object_array_get_idx(array, i), prepass))
            json_object_array_put_idx(array, i, replacement);
    }
}

json_object* restoredString(json_object* value, const JsonPrepass& prepass)
{
    const char* text = json_object_get_string(value);
    const size_t length = static_cast<size_t>(json_object_get_string_len(value));
    if (length < 2 || text[0] != '\0')
        return nullptr;
    if (text[1] == ESCAPED_MARK) {
        const std::string original(text + 2, length - 2);
        json_object_set_string_len(value, original.data(), static_cast<int>(original.size()));
        return nullptr;
    }
    size_t index = 0;
    const auto [end, error] = std::from_chars(text + 2, text + length, index);
    if (text[1] != PLACEHOLDER_MARK || error != std::errc() || end != text + length ||
        index >= prepass.specials.size())
        return nullptr;
    return std::visit(Overloaded{
                          [](const JsonDate& date) { return newJsonDate(date); },
                          [](const JsonBytes& bytes) { return newJsonBytes(bytes.data); },
                      },
                      prepass.specials[index]);
}

json_object* restoredValue(json_object* value, const JsonPrepass& prepass)
{
    switch (json_object_get_type(value)) {
    case json_type_string:
        return restoredString(value, prepass);
    case json_type_object:
        restoreMembers(value, prepass);
        return nullptr;
    case json_type_array:
        restoreElements(value, prepass);
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace

JSON::JSON() = default;

JSON::~JSON()
{
    json_object_put(m_value);
}

JSON::JSON(JSON&& other) noexcept
    : m_value(std::exchange(other.m_value, nullptr)),
      m_invalid(std::exchange(other.m_invalid, false))
{
}

JSON& JSON::operator=(JSON&& other) noexcept
{
    if (this != &other) {
        json_object* value = std::exchange(other.m_value, nullptr);
        const bool invalid = std::exchange(other.m_invalid, false);
        reset(value, invalid);
    }
    return *this;
}

void JSON::reset(json_object* value, bool invalid)
{
    // Released last: freeing the old value may run userdata callbacks that look at this JSON.
    json_object* old = std::exchange(m_value, value);
    m_invalid = invalid && value == nullptr;
    json_object_put(old);
}

bool JSON_Parse(JSON& json, std::string_view text)
{
    json.reset();
    // A text ends at its first zero byte.
    text = text.substr(0, text.find('\0'));
    const std::optional<JsonPrepass> prepass = rewriteJsonExtensions(text);
    if (!prepass) {
        json.reset(nullptr, true);
        return false;
    }
    // The verbose form tells "null" (success, no value) from a failure (also no value).
    json_tokener_error error = json_tokener_success;
    json_object* value = json_tokener_parse_verbose(prepass->text.c_str(), &error);
    if (error != json_tokener_success) {
        json_object_put(value);
        json.reset(nullptr, true);
        return false;
    }
    if (!prepass->specials.empty() || prepass->escapedStrings) {
        if (json_object* replacement = restoredValue(value, *prepass)) {
            json_object_put(value);
            value = replacement;
        }
    }
    json.reset(value);
    return true;
}

void JSON_SetMember(JSON& json, const std::string& name, const JsonArgument& value)
{
    json_object* object = holdContainer(json, json_type_object);
    if (object == nullptr)
        return;
    json_object* member = toValue(value, object);
    // json_object_object_add replaces an existing member where it stands; removing it first puts
    // the member at the end.
    json_object_object_del(object, name.c_str());
    if (json_object_object_add(object, name.c_str(), member) != 0)
        json_object_put(member);
}

JsonValue JSON_GetMember(const JSON& json, const std::string& name)
{
    json_object* member = nullptr;
    if (!json_object_is_type(json.value(), json_type_object) ||
        !json_object_object_get_ex(json.value(), name.c_str(), &member))
        return int32_t{0};
    return fromValue(member);
}

int32_t JSON_ArrayLength(const JSON& json)
{
    if (!json_object_is_type(json.value(), json_type_array))
        return 0;
    const size_t length = json_object_array_length(json.value());
    return length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

JSON JSON_ArrayItem(const JSON& json, int32_t index)
{
    JSON item;
    if (index < 0 || index >= JSON_ArrayLength(json))
        return item;
    item.reset(
        json_object_get(json_object_array_get_idx(json.value(), static_cast<size_t>(index))));
    return item;
}

JSON JSON_ArrayTake(JSON& json, int32_t index)
{
    JSON item;
    if (index < 0 || index >= JSON_ArrayLength(json))
        return item;
    const auto at = static_cast<size_t>(index);
    json_object* element = json_object_array_get_idx(json.value(), at);
    if (element == nullptr)
        return item;
    // The slot's release of its reference is balanced by this one, which the result takes over.
    item.reset(json_object_get(element));
    if (json_object_array_put_idx(json.value(), at, nullptr) != 0)
        item.reset();
    return item;
}

bool JSON_ArrayPut(JSON& json, int32_t index, const JsonArgument& value)
{
    const int32_t length = JSON_ArrayLength(json);
    if (!json_object_is_type(json.value(), json_type_array) || index < 0 || index > length)
        return false;
    json_object* array = json.value();
    json_object* element = toValue(value, array);
    if (index == length) {
        if (json_object_array_add(array, element) == 0)
            return true;
    } else if (json_object_array_put_idx(array, static_cast<size_t>(index), element) == 0) {
        return true;
    }
    json_object_put(element);
    return false;
}

void JSON_ArrayAppend(JSON& json, const JsonArgument& value)
{
    if (json_object* array = holdContainer(json, json_type_array))
        appendValue(array, value);
}

void JSON_ArrayAppend(JSON& json, std::initializer_list<JsonArgument> values)
{
    json_object* array = holdContainer(json, json_type_array);
    if (array == nullptr)
        return;
    for (const JsonArgument& value : values)
        appendValue(array, value);
}
