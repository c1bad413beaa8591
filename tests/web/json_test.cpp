// SPDX-License-Identifier: GPL-3.0-or-later
// JSON reader: the dialect, string escapes, number texts, nesting limit and the member index.
#include "web/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// nested_arrays(2, "1") gives "[[1]]"; an empty `inner` leaves the innermost array empty.
std::string nested_arrays(int levels, std::string_view inner) {
    return std::string(size_t(levels), '[') + std::string(inner) + std::string(size_t(levels), ']');
}

// Objects nested `levels` deep, the innermost holding a number: {"a":{"a":1}} is 2 levels.
std::string nested_objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; i++) text += "{\"a\":";
    return text + "1" + std::string(size_t(levels), '}');
}

// The text is a std::string rather than a C string so that a row can hold a raw zero byte.
struct Case {
    const char* name;
    std::string text;
    bool parses;
};

TEST(JsonParse, AcceptsAndRejectsTheDialect) {
    // Only acceptance is checked here; values are compared in the tests below. Parsing stops after
    // the first value, so whatever follows the root is ignored. The nesting limit counts the
    // containers around a value: 2048 arrays around a 1 pass and 2049 fail, yet 2049 arrays with
    // nothing inside pass, since the innermost array itself has only 2048 around it.
    const Case cases[] = {
        {"number zero", "0", true},
        {"minus zero", "-0", true},
        {"fraction", "0.5", true},
        {"negative fraction", "-0.5", true},
        {"exponent", "1e3", true},
        {"capital exponent with sign", "1.5E-3", true},
        {"underflow to zero", "1e-400", true},
        {"leading zero", "01", false},
        {"minus leading zero", "-01", false},
        {"zero with exponent", "0e5", false},
        {"minus zero with exponent", "-0e5", false},
        {"hexadecimal", "0x10", false},
        {"negative hexadecimal", "-0x1", false},
        {"plus sign", "+1", false},
        {"leading dot", ".5", false},
        {"lone minus", "-", false},
        {"minus infinity", "-inf", false},
        {"minus nan", "-nan", false},
        {"overflow", "1e400", false},
        {"negative overflow", "-1e400", false},
        {"literals", "[true,false,null]", true},
        {"truncated literal", "tru", false},
        {"capitalised literal", "True", false},
        {"array trailing comma", "[1,2,]", true},
        {"object trailing comma", "{\"a\":1,}", true},
        {"trailing comma before whitespace", "[1, \n ]", true},
        {"comma only", "[,]", false},
        {"double trailing comma", "[1,,]", false},
        {"object comma only", "{,}", false},
        {"duplicate name", "{\"a\":1,\"b\":2,\"a\":3}", false},
        {"duplicate name nested", "[{\"x\":{\"a\":1,\"a\":1}}]", false},
        {"unquoted name", "{a:1}", false},
        {"missing colon", "{\"a\" 1}", false},
        {"missing value", "{\"a\":}", false},
        {"unclosed array", "[1,2", false},
        {"unclosed object", "{\"a\":1", false},
        {"unclosed string", "\"abc", false},
        {"backslash at the end", "\"abc\\", false},
        {"missing separator", "[1 2]", false},
        {"empty text", "", false},
        {"whitespace only", " \t\r\n\v\f", false},
        {"leading whitespace", " \v\f[1]", true},
        {"second value after root", "{} {\"a\":1}", true},
        {"garbage after root", "[1] ]]", true},
        {"raw tab in string", "\"a\tb\"", false},
        {"raw zero byte in string", std::string("\"a\0b\"", 5), false},
        {"raw 0xC3 in string", "\"\xC3\"", true},
        {"unknown escape", "\"\\x41\"", false},
        {"short unicode escape", "\"\\u12\"", false},
        {"non-hex unicode escape", "\"\\u12G4\"", false},
        {"lone low surrogate", "\"\\uDC00\"", false},
        {"unpaired high surrogate", "\"\\uD83D\"", false},
        {"high surrogate then text", "\"\\uD83Dabcdef\"", false},
        {"high surrogate then non-surrogate", "\"\\uD83D\\u0041\"", false},
        {"zero escape in value", "{\"a\":\"\\u0000\"}", true},
        {"zero escape in name", "{\"a\\u0000\":1}", false},
        {"2048 nested arrays", nested_arrays(2048, "1"), true},
        {"2049 nested arrays", nested_arrays(2049, "1"), false},
        {"2048 nested objects", nested_objects(2048), true},
        {"2049 nested objects", nested_objects(2049), false},
        {"2049 nested arrays, the innermost empty", nested_arrays(2049, ""), true},
    };
    for (const Case& c : cases) {
        JsonValue* value = json_parse(c.text);
        EXPECT_EQ(value != nullptr, c.parses) << c.name;
        // Also reached with null for the rejected rows, so json_free has to accept null.
        json_free(value);
    }
}

TEST(JsonParse, NumbersKeepTheirValues) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"0.5", 0.5},
        {"-0.5", -0.5},
        {"1e3", 1000.0},
        {"1.5E-3", 0.0015},
        {"123456789", 123456789.0},
        {"2.5e+2", 250.0},
        {"1e-400", 0.0},
        // The number ends where a decimal number ends; the rest is text after the root.
        {"7abc", 7.0},
        {"1e", 1.0},
        // The standard conversion's forms that the rules above leave in.
        {"1.", 1.0},
        {"-.5", -0.5},
    };
    for (const auto& c : cases) {
        JsonValue* value = json_parse(c.text);
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_EQ(json_kind(value), JSON_NUMBER) << c.text;
        EXPECT_EQ(json_number(value), c.value) << c.text;
        // -0.0 and 0.0 compare equal, so only the sign bit shows whether "-0" kept its minus.
        EXPECT_EQ(std::signbit(json_number(value)), std::signbit(c.value)) << c.text;
        json_free(value);
    }
    // An underflowing text longer than any fixed buffer still converts (to zero).
    std::string tiny = "0." + std::string(300, '0') + "1e-300";
    JsonValue* zero = json_parse(tiny);
    ASSERT_NE(zero, nullptr);
    // The default of -1 separates a number that converted to zero from a value that is not a
    // number at all.
    EXPECT_EQ(json_number(zero, -1.0), 0.0);
    json_free(zero);
    // Inside a container the rest of a cut-off number is a syntax error.
    for (const char* text : {"[7abc]", "[1e]", "[0x]"}) EXPECT_EQ(json_parse(text), nullptr) << text;
}

TEST(JsonParse, StringEscapesDecodeToUtf8) {
    // The rows sit on the edges of the UTF-8 lengths: U+07FF is the last two-byte character and
    // U+0800 the first with three. The pair D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600, which takes four bytes. Raw bytes are copied without a check that they form valid
    // UTF-8, as the lone FF shows.
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\u0041\u07FF\u0800\uFFFF")", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\"caf\xC3\xA9 \xFF\"", "caf\xC3\xA9 \xFF"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("")", ""},
    };
    for (const auto& c : cases) {
        JsonValue* value = json_parse(c.text);
        ASSERT_NE(value, nullptr) << c.text;
        ASSERT_EQ(json_kind(value), JSON_STRING);
        EXPECT_EQ(std::string(json_string(value), json_string_length(value)), c.bytes) << c.text;
        EXPECT_EQ(json_string(value)[json_string_length(value)], 0) << "zero-terminated: " << c.text;
        json_free(value);
    }
}

TEST(JsonParse, TreeKeepsOrderKindsAndParents) {
    JsonValue* root = json_parse(R"( {"list": [1, "two", null, true, false, {}, [],], "name": "x",} )");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, nullptr);
    ASSERT_EQ(json_object_count(root), 2);
    EXPECT_STREQ(json_object_member(root, 0)->name, "list");
    EXPECT_STREQ(json_object_member(root, 1)->name, "name");

    JsonValue* list = json_object_get(root, "list");
    ASSERT_EQ(json_array_count(list), 7);
    EXPECT_EQ(list->parent, root);
    // The array part of a value points back to the value that contains it.
    EXPECT_EQ(list->array.value, list);
    const int kinds[] = {JSON_NUMBER,  JSON_STRING, JSON_NULL, JSON_BOOLEAN,
                         JSON_BOOLEAN, JSON_OBJECT, JSON_ARRAY};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(json_kind(json_array_get(list, i)), kinds[i]) << i;
        EXPECT_EQ(json_array_get(list, i)->parent, list) << i;
    }
    EXPECT_EQ(json_boolean(json_array_get(list, 3)), 1);
    EXPECT_EQ(json_boolean(json_array_get(list, 4)), 0);
    EXPECT_STREQ(json_string(json_array_get(list, 1)), "two");

    // Readers given the wrong kind, a missing index or null answer with their defaults.
    EXPECT_EQ(json_array_get(list, 7), nullptr);
    EXPECT_EQ(json_array_get(list, -1), nullptr);
    EXPECT_EQ(json_string(json_array_get(list, 0)), nullptr);
    EXPECT_EQ(json_number(json_array_get(list, 1), -1.0), -1.0);
    // The default comes back unchanged, not reduced to 0 or 1, so a caller can use a third number
    // to notice a missing value.
    EXPECT_EQ(json_boolean(nullptr, 7), 7);
    EXPECT_EQ(json_object_get(list, "name"), nullptr);
    EXPECT_EQ(json_object_get(nullptr, "name"), nullptr);
    EXPECT_EQ(json_object_get(json_array_get(list, 5), "name"), nullptr); // empty object, no index
    EXPECT_EQ(json_object_get(root, "nam"), nullptr);

    char text[4];
    EXPECT_TRUE(json_object_copy_string(root, "name", text, sizeof text));
    EXPECT_STREQ(text, "x");
    // The member exists but is no string. The copy fails and empties the buffer, so the "x" from
    // the previous call cannot be mistaken for a result.
    EXPECT_FALSE(json_object_copy_string(root, "list", text, sizeof text));
    EXPECT_STREQ(text, "");
    json_free(root);
}

TEST(JsonParse, CopiedStringsAreCutToTheField) {
    JsonValue* root = json_parse(R"({"name": "abcdefgh"})");
    char text[4];
    // Three characters and the terminator fill the field. The result is still true, so the return
    // value does not tell a caller that the text was cut.
    EXPECT_TRUE(json_object_copy_string(root, "name", text, sizeof text));
    EXPECT_STREQ(text, "abc");
    json_free(root);
}

TEST(JsonObject, HashIsTheMultiplyBy33Sum) {
    EXPECT_EQ(json_hash(""), 5381u);
    // 5381 * 33 + 97 = 177670.
    EXPECT_EQ(json_hash("a"), 5381u * 33 + 'a');
    // Taken as a signed char, the byte FF would count as -1 and give 177572 instead of 177828.
    EXPECT_EQ(json_hash("\xFF"), 5381u * 33 + 255); // bytes are unsigned
    // Wrap-around at 32 bits, checked against a 64-bit computation.
    uint64_t wide = 5381;
    // The mask keeps the low 32 bits after each step, which is what 32-bit unsigned arithmetic
    // does by itself. In 64 bits the product cannot overflow before it is masked.
    for (char c : std::string_view("a fairly long member name"))
        wide = (wide * 33 + uint8_t(c)) & 0xFFFFFFFFu;
    EXPECT_EQ(json_hash("a fairly long member name"), uint32_t(wide));
}

TEST(JsonObject, LargeObjectsRebuildTheIndexAndKeepOrder) {
    constexpr int COUNT = 3000;
    std::string text = "{";
    // The comma after the last member is allowed by the dialect, so the loop needs no special case
    // for it.
    for (int i = 0; i < COUNT; i++) text += "\"member" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    text += "}";
    JsonValue* root = json_parse(text);
    ASSERT_NE(root, nullptr);
    const JsonObject& object = root->object;
    ASSERT_EQ(object.count, COUNT);
    // 16 cells hold 11 members, then the index doubles whenever the count reaches 0.7 of it.
    int cells = 16;
    while (int(cells * 0.7) < COUNT) cells *= 2;
    // 4096 cells hold 2867 members, fewer than 3000, so the index ends at 8192 cells with room for
    // 5734.
    EXPECT_EQ(object.cell_capacity, cells);
    EXPECT_EQ(object.item_capacity, int(cells * 0.7));
    for (int i = 0; i < COUNT; i++) {
        std::string name = "member" + std::to_string(i);
        // Position, stored hash and lookup by name are checked for each member, because a rebuild
        // of the index has to leave the member order alone and still find the names placed before
        // it.
        ASSERT_STREQ(json_object_member(root, i)->name, name.c_str());
        EXPECT_EQ(json_object_member(root, i)->hash, json_hash(name));
        ASSERT_EQ(json_number(json_object_get(root, name)), double(i)) << name;
    }
    EXPECT_EQ(json_object_get(root, "member3000"), nullptr);
    json_free(root);
}

TEST(JsonObject, IndexSizesFollowTheMemberCount) {
    // The pairs lie on both sides of each growth step: int(16 * 0.7) = 11, so the twelfth member
    // moves the index to 32 cells, and likewise after 22 and 44. An empty object has no index at
    // all, so lookups must cope with 0 cells.
    const struct {
        int members;
        int cells;
    } cases[] = {{0, 0}, {1, 16}, {11, 16}, {12, 32}, {22, 32}, {23, 64}, {44, 64}, {45, 128}};
    for (const auto& c : cases) {
        std::string text = "{";
        for (int i = 0; i < c.members; i++) text += "\"" + std::to_string(i) + "\":0,";
        text += "}";
        JsonValue* root = json_parse(text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->object.cell_capacity, c.cells) << c.members;
        EXPECT_EQ(root->object.item_capacity, int(c.cells * 0.7)) << c.members;
        for (int i = 0; i < c.members; i++) EXPECT_NE(json_object_get(root, std::to_string(i)), nullptr);
        json_free(root);
    }
}

TEST(JsonObject, NamesCompareByteForByte) {
    // "\u00e9" and the raw bytes C3 A9 are the same name once decoded: a duplicate.
    EXPECT_EQ(json_parse("{\"\\u00e9\":1,\"\xC3\xA9\":2}"), nullptr);
    // The names differ only in case or are prefixes of one another, so a comparison that ignored
    // case or length would return the wrong member or report a duplicate.
    JsonValue* root = json_parse(R"({"ab":1,"aB":2,"a":3,"abc":4})");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(json_number(json_object_get(root, "ab")), 1);
    EXPECT_EQ(json_number(json_object_get(root, "aB")), 2);
    EXPECT_EQ(json_number(json_object_get(root, "a")), 3);
    EXPECT_EQ(json_number(json_object_get(root, "abc")), 4);
    EXPECT_EQ(json_object_get(root, "AB"), nullptr);
    json_free(root);
}

TEST(JsonParse, DeepFailuresFreeEverythingBuilt) {
    // Errors deep inside large trees: the sanitizer build reports any leak.
    std::string wide = "[";
    // Each element brings an object, an array, a string and a null, so a failure after them leaves
    // many kinds of value to free.
    for (int i = 0; i < 100; i++) wide += "{\"k\":[\"s\",1,{\"n\":null}]},";
    // The four texts fail at different points: at a bad value after 100 finished elements, at a
    // duplicate name, at the nesting limit, and inside a string whose parents are still being
    // built. Since json_parse returns null, the caller gets nothing it could free; the parser has
    // to release the partial tree itself.
    for (const std::string& text : {wide + "x]", wide + "{\"k\":1,\"k\":2}]", nested_arrays(2049, "\"s\""),
                                    std::string("{\"a\":[1,{\"b\":\"c\\q\"}]}")})
        EXPECT_EQ(json_parse(text), nullptr);
}

} // namespace
