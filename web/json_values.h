#pragma once
// The two values the JSON parser and documents carry beyond json-c's own kinds. They are plain
// data, so the units that read or store them (the date reader, the parser's pre-pass, the kinds
// riding on json-c values) need nothing of the document API.

#include <cstdint>
#include <string>

// Calendar fields in the Windows SYSTEMTIME layout.
struct JsonDate {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const JsonDate&) const = default;
};

// A byte block (may hold zero bytes), distinct from a text.
struct JsonBytes {
    std::string data;
    bool operator==(const JsonBytes&) const = default;
};
