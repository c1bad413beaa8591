// SPDX-License-Identifier: GPL-3.0-or-later
// json.h -- reads JSON documents into a tree of values; never writes JSON
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Value kinds, as stored in JsonValue::kind.
enum JsonKind {
    JSON_NULL = 1,
    JSON_STRING = 2,
    JSON_NUMBER = 3,
    JSON_OBJECT = 4,
    JSON_ARRAY = 5,
    JSON_BOOLEAN = 6,
};

// Deepest nesting level a document may use; the root is level 0.
constexpr int JSON_MAX_DEPTH = 2048;

struct JsonValue;

struct JsonArray {
    JsonValue* value; // the value holding this array
    int count;
    JsonValue** elements; // exactly `count` entries once parsed
};

struct JsonMember {
    char* name; // zero-terminated, never contains a zero byte
    uint32_t name_length;
    uint32_t hash; // json_hash of the name
    JsonValue* value;
};

struct JsonObject {
    JsonValue* value;    // the value holding this object
    int count;           // members, in document order
    JsonMember* members; // room for item_capacity members
    int32_t* cells;      // name index: -1 (empty) or a position in members
    int cell_capacity;   // a power of two, or 0 for an object without members
    int item_capacity;   // cell_capacity × 0.7: the member count that triggers a rebuild
};

struct JsonString {
    char* data; // zero-terminated; may hold zero bytes written by "\u0000"
    size_t length;
};

struct JsonValue {
    JsonValue* parent; // null for the root
    int kind;          // a JsonKind
    union {
        JsonString string;
        double number;
        JsonObject object;
        JsonArray array;
        int boolean; // 0 or 1
    };
};

/// Parses one value from the start of `text` (leading whitespace skipped; text after the value is
/// ignored). Returns the root, owned by the caller, or null for malformed input or lack of memory.
JsonValue* json_parse(std::string_view text);

/// Frees a value and everything it owns. Accepts null.
void json_free(JsonValue* value);

/// The name hash of the member index: 5381, then hash × 33 + byte for each byte, 32-bit wrap-around.
uint32_t json_hash(std::string_view name);

/// The member of an object value whose name equals `name` byte for byte; null when absent or when
/// `object` is null or not an object.
JsonValue* json_object_get(const JsonValue* object, std::string_view name);

/// The kind of a value, or 0 for null.
int json_kind(const JsonValue* value);

/// The bytes of a string value (zero-terminated), or null for any other value.
const char* json_string(const JsonValue* value);

/// The byte count of a string value (zero bytes from "\u0000" included), or 0 for any other value.
size_t json_string_length(const JsonValue* value);

/// The number of a number value, or `fallback` for any other value.
double json_number(const JsonValue* value, double fallback = 0.0);

/// The number of a number value truncated toward zero and held to the int range, or `fallback` for
/// any other value (outside data: a huge number must not overflow the conversion).
int json_int(const JsonValue* value, int fallback = 0);

/// 1 or 0 for a boolean value, or `fallback` for any other value.
int json_boolean(const JsonValue* value, int fallback = 0);

/// The element count of an array value, or 0 for any other value.
int json_array_count(const JsonValue* value);

/// Element `index` of an array value, or null when out of range or not an array.
JsonValue* json_array_get(const JsonValue* value, int index);

/// The member count of an object value, or 0 for any other value.
int json_object_count(const JsonValue* value);

/// Member `index` in document order of an object value, or null when out of range or not an object.
const JsonMember* json_object_member(const JsonValue* value, int index);

/// The string member `name` of an object copied into `out` (at most `size` − 1 bytes, always
/// terminated); writes an empty string and returns false when it is absent or not a string.
bool json_object_copy_string(const JsonValue* object, std::string_view name, char* out, size_t size);
