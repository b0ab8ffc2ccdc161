#pragma once
// The kinds of JSON values, including the three this unit adds beside json-c's own.
//
// json-c stays the store of every value. An added kind is a plain json-c value marked by its
// userdata, which json-c itself never sets on ints or strings (it sets it only on parsed doubles,
// to keep their text):
//   64-bit integer  a json-c int, marked       (an unmarked int outside the 32-bit range also
//                                               reads as one, rather than being clamped)
//   byte string     a json-c string of the bytes (zero bytes included), marked
//   date            a json-c string of the eight 16-bit calendar fields, little-endian, marked
// The marks survive sharing and one-level copies, since those pass the same json-c values on.

#include "web/json_values.h"

#include <cstdint>
#include <string_view>

struct json_object;

enum class JsonKind { Null, Boolean, Int, Double, String, Object, Array, Int64, Date, Bytes };

// Each returns a new reference, or nullptr when json-c cannot allocate (or the bytes exceed what
// a json-c string can hold).
[[nodiscard]] json_object* newJsonInt64(int64_t value);
[[nodiscard]] json_object* newJsonBytes(std::string_view bytes);
[[nodiscard]] json_object* newJsonDate(const JsonDate& date);

// Null for nullptr.
[[nodiscard]] JsonKind jsonKindOf(json_object* value);

// For a value of kind Date or Bytes.
[[nodiscard]] JsonDate readJsonDate(json_object* value);
[[nodiscard]] JsonBytes readJsonBytes(json_object* value);
