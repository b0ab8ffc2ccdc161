#pragma once
// Reading a JSON record back as a script would: members as text, with json-c.

#include <json-c/json.h>

#include <memory>
#include <string>

using JsonPointer = std::unique_ptr<json_object, decltype(&json_object_put)>;

inline JsonPointer ParsedJson(const std::string& text)
{
    return {json_tokener_parse(text.c_str()), &json_object_put};
}

// A string member as its characters; any other as JSON writes it ("null", "200", "false"), so its
// type shows; "(absent)" when there is no such member.
inline std::string JsonMember(json_object* record, const char* name)
{
    json_object* value = nullptr;
    if (!json_object_object_get_ex(record, name, &value))
        return "(absent)";
    if (!json_object_is_type(value, json_type_string))
        return json_object_to_json_string(value);
    return {json_object_get_string(value),
            static_cast<std::size_t>(json_object_get_string_len(value))};
}
