// SPDX-License-Identifier: GPL-3.0-or-later
// json.cpp -- the JSON reader: JSON with trailing commas and its own number rules, no duplicate names, 2048
// levels deep
#include "web/json.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Arrays start with room for this many elements and double while parsing.
constexpr int ARRAY_INITIAL_CAPACITY = 16;
// The smallest name index an object gets once it has a member.
constexpr int OBJECT_INITIAL_CELLS = 16;

// A read position inside the caller's text. The text need not be zero-terminated, so reads are
// bounded by `end`. After a failed parse `p` has no defined meaning, as the whole document is
// given up.
struct Parser {
    const char* p;
    const char* end;
};

// Declared ahead because arrays and objects call it for their contents while it calls them back.
JsonValue* parse_value(Parser* parser, JsonValue* parent, int depth);

// Covers tab, line feed, vertical tab, form feed and carriage return besides the blank, which is
// wider than standard JSON, and does not depend on the locale.
bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void skip_space(Parser* parser) {
    while (parser->p < parser->end && is_space(static_cast<unsigned char>(*parser->p))) parser->p++;
}

// Only the header is zeroed, not the `extra` bytes behind it. The zeroed union gives a new array
// or object a count of 0 and null pointers, so json_free can take it at any stage of parsing.
JsonValue* new_value(JsonValue* parent, int kind, size_t extra = 0) {
    auto* value = static_cast<JsonValue*>(malloc(sizeof(JsonValue) + extra));
    if (!value) return nullptr;
    memset(static_cast<void*>(value), 0, sizeof(JsonValue));
    value->parent = parent;
    value->kind = kind;
    return value;
}

// Four hexadecimal digits at `s`, or -1.
int read_hex4(const char* s) {
    // The caller makes sure that four bytes are readable. A valid result is at most 0xFFFF, so -1
    // cannot be confused with one.
    int code = 0;
    for (int i = 0; i < 4; i++) {
        int digit = hex_value(static_cast<unsigned char>(s[i]));
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

char* write_utf8(char* out, uint32_t code) {
    // The first byte carries the sequence length and the top bits, each later byte six more bits.
    // For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// Finds the closing quote of the string whose opening quote is at parser->p. On success the raw
// contents are [*begin, *end) and parser->p is past the closing quote.
bool scan_string(Parser* parser, const char** begin, const char** end) {
    // Only finds the end; escapes are checked later by decode_string. On failure parser->p stays
    // at the opening quote.
    const char* q = parser->p + 1;
    while (q < parser->end) {
        char c = *q;
        if (c == '"') {
            *begin = parser->p + 1;
            *end = q;
            parser->p = q + 1;
            return true;
        }
        q += c == '\\' ? 2 : 1;
    }
    return false;
}

// Decodes raw string contents into `out`, which has room for (end − begin) bytes: no escape
// expands. Returns the decoded length, or -1 for a bad escape or a raw control byte.
ptrdiff_t decode_string(const char* s, const char* end, char* out) {
    char* d = out;
    while (s < end) {
        auto c = static_cast<unsigned char>(*s);
        if (c != '\\') {
            // Line feeds, tabs and other control bytes must be written as escapes. Bytes from 0x80
            // up are copied without checking that they form valid UTF-8.
            if (c < 0x20) return -1;
            *d++ = char(c);
            s++;
            continue;
        }
        // scan_string guarantees a character after every backslash inside the contents.
        char e = s[1];
        s += 2;
        switch (e) {
        case '"':
            *d++ = '"';
            break;
        case '\\':
            *d++ = '\\';
            break;
        case '/':
            *d++ = '/';
            break;
        case 'b':
            *d++ = '\b';
            break;
        case 'f':
            *d++ = '\f';
            break;
        case 'n':
            *d++ = '\n';
            break;
        case 'r':
            *d++ = '\r';
            break;
        case 't':
            *d++ = '\t';
            break;
        case 'u': {
            // The four digits must lie inside the contents; otherwise read_hex4 would run over the
            // closing quote.
            if (end - s < 4) return -1;
            int code = read_hex4(s);
            if (code < 0) return -1;
            s += 4;
            // A low surrogate is valid only as the second half of a pair, which the next branch
            // consumes, so one met here stands alone.
            if (code >= 0xDC00 && code <= 0xDFFF) return -1;
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (end - s < 6 || s[0] != '\\' || s[1] != 'u') return -1;
                int low = read_hex4(s + 2);
                // Also catches bad digits, since read_hex4 then returns -1.
                if (low < 0xDC00 || low > 0xDFFF) return -1;
                s += 6;
                d = write_utf8(d, 0x10000 + ((uint32_t(code) - 0xD800) << 10) + (uint32_t(low) - 0xDC00));
            } else {
                d = write_utf8(d, uint32_t(code));
            }
            break;
        }
        default:
            return -1;
        }
    }
    return d - out;
}

JsonValue* parse_string(Parser* parser, JsonValue* parent) {
    const char *begin, *end;
    if (!scan_string(parser, &begin, &end)) return nullptr;
    // The raw length is an upper bound for the decoded one, so one pass can decode straight into
    // the final block; one more byte is reserved for the terminator.
    size_t room = size_t(end - begin);
    // The bytes live in the same block as the value, so the value owns them with one allocation.
    JsonValue* value = new_value(parent, JSON_STRING, room + 1);
    if (!value) return nullptr;
    // The first byte after the JsonValue itself. This pointer must never be freed on its own.
    char* data = reinterpret_cast<char*>(value + 1);
    ptrdiff_t length = decode_string(begin, end, data);
    if (length < 0) {
        free(value);
        return nullptr;
    }
    data[length] = 0;
    value->string.data = data;
    value->string.length = size_t(length);
    return value;
}

locale_t c_locale() {
    // Created once on first use and kept for the life of the process. It may be null if creation
    // failed, which convert_exactly allows for.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The slow, exact path for texts the fast conversion refuses (out of range): the standard
// conversion, independent of the process locale. Returns false on overflow.
bool convert_exactly(const char* text, size_t length, double* out) {
    char small[128];
    // strtod needs a terminated text, and the document has none after the number. Texts up to 127
    // characters fit on the stack with their zero; longer ones go to the heap.
    char* buffer = length < sizeof small ? small : static_cast<char*>(malloc(length + 1));
    if (!buffer) return false;
    memcpy(buffer, text, length);
    buffer[length] = 0;
    char* stop = nullptr;
    errno = 0;
    locale_t locale = c_locale();
    double value = locale ? strtod_l(buffer, &stop, locale) : strtod(buffer, &stop);
    // ERANGE is also set for numbers too small for a double, so it is not enough by itself: 1e400
    // gives HUGE_VAL and is refused, while 1e-400 passes as zero.
    bool ok = stop == buffer + length && !(errno == ERANGE && std::fabs(value) == HUGE_VAL);
    if (buffer != small) free(buffer);
    *out = value;
    return ok;
}

// Finds the extent of the number by hand first, then converts exactly that range. The caller has
// checked that at least one character is left, so the first read is in bounds.
JsonValue* parse_number(Parser* parser, JsonValue* parent) {
    const char* start = parser->p;
    const char* q = start;
    const char* end = parser->end;
    if (*q == '-') q++;
    const char* digits = q;
    while (q < end && is_digit(static_cast<unsigned char>(*q))) q++;
    ptrdiff_t int_digits = q - digits;
    // A hexadecimal text ("0x1", "-0x.8") contains an 'x' and is refused as a whole.
    if (int_digits == 1 && *digits == '0' && q < end && (*q == 'x' || *q == 'X')) {
        const char* h = q + 1;
        if (h < end && *h == '.') h++;
        if (h < end && hex_value(static_cast<unsigned char>(*h)) >= 0) return nullptr;
    }
    // Digits are needed on one side of the point only: "1." and "-.5" are accepted, "-." is not. A
    // text starting with the point itself never gets here, because parse_value refuses it.
    if (q < end && *q == '.') {
        const char* f = q + 1;
        while (f < end && is_digit(static_cast<unsigned char>(*f))) f++;
        if (int_digits > 0 || f > q + 1) q = f;
    }
    if (q == digits) return nullptr; // no digits at all: "-", "-.", "-inf"
    // The exponent is taken only if it has a digit. In "1e" the number ends after the 1, and an
    // enclosing array or object then fails on the leftover "e".
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* x = q + 1;
        if (x < end && (*x == '+' || *x == '-')) x++;
        if (x < end && is_digit(static_cast<unsigned char>(*x))) {
            while (x < end && is_digit(static_cast<unsigned char>(*x))) x++;
            q = x;
        }
    }
    size_t length = size_t(q - start);
    // After a leading zero only a point may follow, so "01" and also "0e1" are refused while "0.5"
    // passes. The next line applies the same rule after a minus sign; "-0" is short enough to
    // pass.
    if (start[0] == '0' && length > 1 && start[1] != '.') return nullptr;
    if (start[0] == '-' && length > 2 && start[1] == '0' && start[2] != '.') return nullptr;

    double number = 0.0;
    // from_chars ignores the locale and needs no terminator, so the usual number is converted in
    // place without a copy.
    auto [stop, error] = std::from_chars(start, q, number, std::chars_format::general);
    if (error != std::errc() || stop != q) {
        if (!convert_exactly(start, length, &number)) return nullptr;
    }
    if (!std::isfinite(number)) return nullptr;
    JsonValue* value = new_value(parent, JSON_NUMBER);
    if (!value) return nullptr;
    value->number = number;
    // The position moves only once the value exists.
    parser->p = q;
    return value;
}

JsonValue* parse_literal(Parser* parser, JsonValue* parent, std::string_view word, int kind, int flag) {
    // The length is compared first so that memcmp stays inside the text. What follows the word is
    // not looked at: in "[truex]" the literal succeeds and the array fails on the "x".
    if (size_t(parser->end - parser->p) < word.size() || memcmp(parser->p, word.data(), word.size()) != 0)
        return nullptr;
    JsonValue* value = new_value(parent, kind);
    if (!value) return nullptr;
    value->boolean = flag;
    parser->p += word.size();
    return value;
}

// Called with parser->p at the opening bracket. The new array is the parent of its elements and
// owns each one as soon as it is stored; on failure json_free releases those stored so far.
JsonValue* parse_array(Parser* parser, JsonValue* parent, int depth) {
    JsonValue* value = new_value(parent, JSON_ARRAY);
    if (!value) return nullptr;
    JsonArray* array = &value->array;
    array->value = value;
    parser->p++;
    skip_space(parser);
    if (parser->p < parser->end && *parser->p == ']') {
        parser->p++;
        return value;
    }
    int capacity = ARRAY_INITIAL_CAPACITY;
    array->elements = static_cast<JsonValue**>(malloc(sizeof(JsonValue*) * size_t(capacity)));
    if (!array->elements) goto fail;
    for (;;) {
        JsonValue* element = parse_value(parser, value, depth + 1);
        if (!element) goto fail;
        if (array->count == capacity) {
            auto* grown =
                static_cast<JsonValue**>(realloc(array->elements, sizeof(JsonValue*) * size_t(capacity) * 2));
            if (!grown) {
                // The element is not in the array yet, so freeing the array would miss it. The old
                // block survives a failed realloc and is released with the value.
                json_free(element);
                goto fail;
            }
            array->elements = grown;
            capacity *= 2;
        }
        array->elements[array->count++] = element;
        skip_space(parser);
        if (parser->p >= parser->end) goto fail;
        char c = *parser->p++;
        if (c == ']') break;
        if (c != ',') goto fail;
        // A bracket right after a comma ends the array, so "[1,]" has one element. "[,]" still
        // fails, because parse_value finds no value at the comma.
        skip_space(parser);
        if (parser->p < parser->end && *parser->p == ']') {
            parser->p++;
            break;
        }
    }
    // The count is at least 1 here, as the empty array returned earlier, so realloc is never asked
    // for zero bytes.
    if (array->count < capacity) {
        // Keeping the larger block is harmless when the trim fails.
        auto* trimmed =
            static_cast<JsonValue**>(realloc(array->elements, sizeof(JsonValue*) * size_t(array->count)));
        if (trimmed) array->elements = trimmed;
    }
    return value;
fail:
    json_free(value);
    return nullptr;
}

// Linear probing: start at the cell chosen by the low hash bits and step on, wrapping at the end.
// An empty cell proves the name absent, which holds because members are never removed.
int object_find(const JsonObject* object, const char* name, size_t length, uint32_t hash) {
    if (object->cell_capacity == 0) return -1;
    uint32_t mask = uint32_t(object->cell_capacity) - 1;
    uint32_t cell = hash & mask;
    for (int probes = 0; probes < object->cell_capacity; probes++) {
        int32_t position = object->cells[cell];
        if (position < 0) return -1;
        const JsonMember* member = &object->members[position];
        // The hash and length are compared first, so the bytes are usually read only for a real
        // match.
        if (member->hash == hash && member->name_length == length && memcmp(member->name, name, length) == 0)
            return position;
        cell = (cell + 1) & mask;
    }
    return -1;
}

// Needs an empty cell to stop at, which the 0.7 limit leaves. With 16 cells, "a" hashes to 177670
// and takes cell 6; "q" hashes to 177686, also starts at 6 and moves on to 7.
void object_index(JsonObject* object, int position) {
    uint32_t mask = uint32_t(object->cell_capacity) - 1;
    uint32_t cell = object->members[position].hash & mask;
    while (object->cells[cell] >= 0) cell = (cell + 1) & mask;
    object->cells[cell] = position;
}

bool object_rebuild(JsonObject* object) {
    int cell_capacity = object->cell_capacity * 2;
    if (cell_capacity < OBJECT_INITIAL_CELLS) cell_capacity = OBJECT_INITIAL_CELLS;
    // Rounded down: 16 cells hold 11 members, 32 hold 22.
    int item_capacity = int(cell_capacity * 0.7);
    auto* cells = static_cast<int32_t*>(malloc(sizeof(int32_t) * size_t(cell_capacity)));
    if (!cells) return false;
    // Both blocks are obtained before the object changes. If this fails, the old members and cells
    // are still intact and json_free can release them.
    auto* members =
        static_cast<JsonMember*>(realloc(object->members, sizeof(JsonMember) * size_t(item_capacity)));
    if (!members) {
        free(cells);
        return false;
    }
    memset(cells, 0xFF, sizeof(int32_t) * size_t(cell_capacity)); // every cell -1
    free(object->cells);
    object->members = members;
    object->cells = cells;
    object->cell_capacity = cell_capacity;
    object->item_capacity = item_capacity;
    // The mask has changed, so old cell numbers mean nothing and each member is entered again. The
    // members themselves keep their document order.
    for (int i = 0; i < object->count; i++) object_index(object, i);
    return true;
}

// Adds a member that takes ownership of `name` and `member_value`; false (owning nothing) for a
// duplicate name or lack of memory.
bool object_add(JsonObject* object, char* name, size_t length, JsonValue* member_value) {
    uint32_t hash = json_hash(std::string_view(name, length));
    // The duplicate test comes first, so a repeated name never causes growth. The first member
    // finds both counts at 0 and so creates the index.
    if (object_find(object, name, length, hash) >= 0 ||
        (object->count >= object->item_capacity && !object_rebuild(object))) {
        free(name);
        json_free(member_value);
        return false;
    }
    // The member must be in place before object_index, which reads its hash. The count goes up
    // last, so json_free sees only complete members.
    object->members[object->count] = {name, uint32_t(length), hash, member_value};
    object_index(object, object->count);
    object->count++;
    return true;
}

// A member name: a string without zero bytes, in its own allocation.
char* parse_name(Parser* parser, size_t* length) {
    // Does not skip whitespace itself; parse_object does so before each call.
    if (parser->p >= parser->end || *parser->p != '"') return nullptr;
    const char *begin, *end;
    if (!scan_string(parser, &begin, &end)) return nullptr;
    char* name = static_cast<char*>(malloc(size_t(end - begin) + 1));
    if (!name) return nullptr;
    ptrdiff_t decoded = decode_string(begin, end, name);
    // Only the escape for U+0000 can put a zero byte into the name: raw ones are refused.
    bool escaped = memchr(begin, '\\', size_t(end - begin)) != nullptr;
    if (decoded < 0 || (escaped && memchr(name, 0, size_t(decoded)))) {
        free(name);
        return nullptr;
    }
    name[decoded] = 0;
    *length = size_t(decoded);
    return name;
}

// Called with parser->p at the opening brace. Until object_add is called, the name belongs to this
// function and has to be freed on each failure.
JsonValue* parse_object(Parser* parser, JsonValue* parent, int depth) {
    JsonValue* value = new_value(parent, JSON_OBJECT);
    if (!value) return nullptr;
    JsonObject* object = &value->object;
    object->value = value;
    parser->p++;
    skip_space(parser);
    if (parser->p < parser->end && *parser->p == '}') {
        parser->p++;
        return value;
    }
    for (;;) {
        size_t length = 0;
        char* name = parse_name(parser, &length);
        if (!name) goto fail;
        skip_space(parser);
        if (parser->p >= parser->end || *parser->p != ':') {
            free(name);
            goto fail;
        }
        parser->p++;
        JsonValue* member_value = parse_value(parser, value, depth + 1);
        if (!member_value) {
            free(name);
            goto fail;
        }
        // object_add has already freed the name and the value when it fails, so freeing them here
        // would be a double free. A duplicate name thus fails the whole document.
        if (!object_add(object, name, length, member_value)) goto fail;
        skip_space(parser);
        if (parser->p >= parser->end) goto fail;
        char c = *parser->p++;
        if (c == '}') break;
        if (c != ',') goto fail;
        skip_space(parser);
        // Allows a comma after the last member. "{,}" still fails, because parse_name wants a
        // quote.
        if (parser->p < parser->end && *parser->p == '}') {
            parser->p++;
            break;
        }
    }
    return value;
fail:
    json_free(value);
    return nullptr;
}

JsonValue* parse_value(Parser* parser, JsonValue* parent, int depth) {
    // Limits the recursion here and later in json_free, so deeply nested input cannot use up the
    // stack. Level 2048 itself is still allowed.
    if (depth > JSON_MAX_DEPTH) return nullptr;
    skip_space(parser);
    if (parser->p >= parser->end) return nullptr;
    char c = *parser->p;
    // The first character decides the kind. Each parser frees what it had built before returning
    // null, so a failure only has to be passed upward.
    switch (c) {
    case '"':
        return parse_string(parser, parent);
    case '{':
        return parse_object(parser, parent, depth);
    case '[':
        return parse_array(parser, parent, depth);
    case 't':
        return parse_literal(parser, parent, "true", JSON_BOOLEAN, 1);
    case 'f':
        return parse_literal(parser, parent, "false", JSON_BOOLEAN, 0);
    case 'n':
        return parse_literal(parser, parent, "null", JSON_NULL, 0);
    default:
        if (c == '-' || is_digit(static_cast<unsigned char>(c))) return parse_number(parser, parent);
        return nullptr;
    }
}

} // namespace

// Strings and names are copied into the tree, so `text` may go away afterwards. Empty text gives
// null, and "1 2" gives the number 1.
JsonValue* json_parse(std::string_view text) {
    Parser parser{text.data(), text.data() + text.size()};
    return parse_value(&parser, nullptr, 0);
}

// Works downward only and does not tell the parent, so callers free the root and not a value still
// held by an array or object.
void json_free(JsonValue* value) {
    if (!value) return;
    if (value->kind == JSON_ARRAY) {
        for (int i = 0; i < value->array.count; i++) json_free(value->array.elements[i]);
        free(value->array.elements);
    } else if (value->kind == JSON_OBJECT) {
        for (int i = 0; i < value->object.count; i++) {
            free(value->object.members[i].name);
            json_free(value->object.members[i].value);
        }
        free(value->object.members);
        free(value->object.cells);
    }
    // A string's bytes share the value's block.
    free(value);
}

uint32_t json_hash(std::string_view name) {
    uint32_t hash = 5381;
    // The cast keeps bytes from 0x80 up positive, so the hash is the same whether char is signed
    // or not.
    for (char c : name) hash = hash * 33 + static_cast<unsigned char>(c);
    return hash;
}

// The result still belongs to the tree. Since the accessors below accept null, a lookup can be
// passed straight to them: an absent member then yields the fallback.
JsonValue* json_object_get(const JsonValue* object, std::string_view name) {
    if (!object || object->kind != JSON_OBJECT) return nullptr;
    int position = object_find(&object->object, name.data(), name.size(), json_hash(name));
    return position < 0 ? nullptr : object->object.members[position].value;
}

int json_kind(const JsonValue* value) {
    return value ? value->kind : 0;
}

// Points into the value's own block, so it is valid only until the tree is freed. Use
// json_string_length where the string may contain zero bytes.
const char* json_string(const JsonValue* value) {
    return value && value->kind == JSON_STRING ? value->string.data : nullptr;
}

size_t json_string_length(const JsonValue* value) {
    return value && value->kind == JSON_STRING ? value->string.length : 0;
}

double json_number(const JsonValue* value, double fallback) {
    return value && value->kind == JSON_NUMBER ? value->number : fallback;
}

int json_int(const JsonValue* value, int fallback) {
    if (!value || value->kind != JSON_NUMBER) return fallback;
    // Converting an out-of-range double to int is undefined, hence the limits before the cast:
    // -2.9 gives -2 and 3e9 gives 2147483647. NaN cannot occur, as parse_number refuses it.
    double x = std::trunc(value->number);
    if (x <= double(INT_MIN)) return INT_MIN;
    if (x >= double(INT_MAX)) return INT_MAX;
    return int(x);
}

// The literal null is a kind of its own, so it yields the fallback and not 0.
int json_boolean(const JsonValue* value, int fallback) {
    return value && value->kind == JSON_BOOLEAN ? value->boolean : fallback;
}

int json_array_count(const JsonValue* value) {
    return value && value->kind == JSON_ARRAY ? value->array.count : 0;
}

JsonValue* json_array_get(const JsonValue* value, int index) {
    if (!value || value->kind != JSON_ARRAY || index < 0 || index >= value->array.count) return nullptr;
    return value->array.elements[index];
}

int json_object_count(const JsonValue* value) {
    return value && value->kind == JSON_OBJECT ? value->object.count : 0;
}

// With json_object_count this walks the members in document order, without using the name index.
const JsonMember* json_object_member(const JsonValue* value, int index) {
    if (!value || value->kind != JSON_OBJECT || index < 0 || index >= value->object.count) return nullptr;
    return &value->object.members[index];
}

bool json_object_copy_string(const JsonValue* object, std::string_view name, char* out, size_t size) {
    // With no room even for the terminator nothing is written, and the result is false even if the
    // member exists.
    if (size == 0) return false;
    const JsonValue* member = json_object_get(object, name);
    if (!member || member->kind != JSON_STRING) {
        out[0] = 0;
        return false;
    }
    // A longer string is cut and still returns true: "hello" with a size of 4 becomes "hel". The
    // limit counts bytes, not characters.
    size_t length = member->string.length < size - 1 ? member->string.length : size - 1;
    memcpy(out, member->string.data, length);
    out[length] = 0;
    return true;
}
