// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the JSON reader and checks the tree it builds.
#include "web/json.h"

#include <cstdlib>
#include <cstring>

namespace {

// Walks the tree from the root, which has a null parent and depth 0, handing each child its
// container and a depth one greater. The depth test comes before any descent, so the recursion
// stays bounded even on a tree nested too deeply.
void check(const JsonValue* value, const JsonValue* parent, int depth) {
    if (value->parent != parent || depth > JSON_MAX_DEPTH) abort();
    switch (value->kind) {
    case JSON_STRING:
        // The byte at index length is the terminator; a zero earlier in the string passes here,
        // unlike in a member name.
        if (value->string.data[value->string.length] != 0) abort();
        break;
    case JSON_ARRAY:
        if (value->array.value != value) abort();
        for (int i = 0; i < value->array.count; i++) check(value->array.elements[i], value, depth + 1);
        break;
    case JSON_OBJECT:
        // Count is held against capacity before any member is read.
        if (value->object.value != value || value->object.count > value->object.item_capacity) abort();
        for (int i = 0; i < value->object.count; i++) {
            const JsonMember& member = value->object.members[i];
            if (strlen(member.name) != member.name_length) abort();
            // Every member is found again through the index, and names are unique.
            if (json_object_get(value, std::string_view(member.name, member.name_length)) != member.value)
                abort();
            check(member.value, value, depth + 1);
        }
        break;
    case JSON_NULL:
    case JSON_NUMBER:
    case JSON_BOOLEAN:
        break;
    default:
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JsonValue* root = json_parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // A refused input gives null and skips the walk.
    if (root) check(root, nullptr, 0);
    json_free(root);
    return 0;
}
