#include "web/json.h"

#include "web/json_kinds.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The third field is the day of the week, counted from 0 for Sunday, and the last is milliseconds.
const JsonDate NOV_6_1994{1994, 11, 0, 6, 8, 49, 37, 0};

// Counts how often the json-c values it is attached to are freed.
struct FreeCounter {
    int freed = 0;
    // json-c calls the function when the value is freed, so the counter must outlive every value
    // attached to it. Attaching twice to one value would also run it early and count too much.
    void attach(json_object* value)
    {
        json_object_set_userdata(value, this, [](json_object*, void* counter) {
            ++static_cast<FreeCounter*>(counter)->freed;
        });
    }
};

// json-c iterates in insertion order, which lets callers check where a member stands. The value
// must be an object.
std::vector<std::string> memberNames(const JSON& json)
{
    std::vector<std::string> names;
    json_object_iterator it = json_object_iter_begin(json.value());
    const json_object_iterator end = json_object_iter_end(json.value());
    for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it))
        names.emplace_back(json_object_iter_peek_name(&it));
    return names;
}

// Uses EXPECT because ASSERT needs a void function; a bad text marks the test as failed, yet the
// caller still gets the JSON and goes on.
JSON parsed(std::string_view text)
{
    JSON json;
    EXPECT_TRUE(JSON_Parse(json, text)) << text;
    return json;
}

struct ParseCase {
    const char* name;
    // A std::string, so that cases with the s suffix can carry zero bytes inside the text.
    std::string text;
    bool valid;
    // Member "v" of the parsed object, when there is one to look at.
    std::optional<JsonValue> v;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class JsonParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonParseTest, AcceptsJsonCsGrammarAndTheThreeExtraForms)
{
    const ParseCase& c = GetParam();
    JSON json;
    // Stops here on a wrong verdict, as the checks below would only repeat the failure.
    ASSERT_EQ(JSON_Parse(json, c.text), c.valid);
    EXPECT_EQ(json.isInvalid(), !c.valid);
    if (!c.valid) {
        // A failed parse leaves nothing behind, and the readers must still give their fallback
        // values instead of crashing.
        EXPECT_EQ(json.value(), nullptr);
        EXPECT_EQ(JSON_ArrayLength(json), 0);
        EXPECT_EQ(JSON_GetMember(json, "v"), JsonValue{int32_t{0}});
    }
    if (c.v) {
        EXPECT_EQ(JSON_GetMember(json, "v"), *c.v);
    }
}

// Cases with an empty v check the verdict alone. In Base64, characters outside the alphabet are
// dropped before the length is checked: "< QU\n-JD! >" leaves QUJD, which is ABC, while <QUJ>
// leaves three and fails, and <!!> leaves none and fails. AAEC decodes to the bytes 0, 1, 2. Dates
// are checked against the calendar, so 29 February passes in 2016 but not in 2100, a century year
// not divisible by 400. 9999999999 exceeds the int32 range and comes back as int64.
INSTANTIATE_TEST_SUITE_P(
    Forms, JsonParseTest,
    testing::Values(
        ParseCase{"EmptyObject", "{}", true, int32_t{0}}, ParseCase{"EmptyText", "", false, {}},
        ParseCase{"SingleLetter", "x", false, {}}, ParseCase{"OnlyWhiteSpace", " \n", false, {}},
        ParseCase{"ZeroByteEndsTheText", "{\"v\":1}\0garbage"s, true, int32_t{1}},
        ParseCase{"ZeroByteCutsTheValue", "{\"v\":1\0}"s, false, {}},
        ParseCase{"TrailingTextIgnoredByJsonC", "{\"v\":2} x", true, int32_t{2}},
        ParseCase{"TrailingBadDateIgnoredToo", "{\"v\":2} #no date#", true, int32_t{2}},
        ParseCase{"MissingSeparator", "{\"a\":1 \"b\":2}", false, {}},
        ParseCase{"SingleQuotes", "{'v':'s'}", true, "s"s},
        ParseCase{"Comments", "/* <x> #y */ {// #\n v: 3}", true, int32_t{3}},
        ParseCase{"UnquotedName", "{v:1}", true, int32_t{1}},
        ParseCase{"UnquotedNameEndsAtWhiteSpace", "{ v\t: true }", true, true},
        ParseCase{"UnquotedNameAfterComma", "{\"a\":1, v:\"x\"}", true, "x"s},
        ParseCase{"UnquotedNameKeepsOtherCharacters", "{\"v\":1,a\"b\\:2}", true, int32_t{1}},
        ParseCase{"QuotedTextIsNotRewritten", "{\"v\":\"#x# <y> z:\"}", true, "#x# <y> z:"s},
        ParseCase{"EscapedQuoteInsideText", R"({"v":"a\"<QUJD>"})", true, "a\"<QUJD>"s},
        ParseCase{"Base64", "{v:<QUJD>}", true, JsonBytes{"ABC"}},
        ParseCase{"Base64SkipsForeignCharacters", "{v:< QU\n-JD! >}", true, JsonBytes{"ABC"}},
        ParseCase{"Base64Padding", "{v:<QUI=>}", true, JsonBytes{"AB"}},
        ParseCase{"Base64ZeroBytes", "{v:<AAEC>}", true, JsonBytes{"\0\1\2"s}},
        ParseCase{"Base64OnlyPadding", "{v:<====>}", true, JsonBytes{""}},
        ParseCase{"Base64NotMultipleOf4", "{v:<QUJ>}", false, {}},
        ParseCase{"Base64NothingLeft", "{v:<!!>}", false, {}},
        ParseCase{"Base64Empty", "{v:<>}", false, {}},
        ParseCase{"Base64NotClosed", "[<QUJD", false, {}},
        ParseCase{"DateRfc1123", "{v:#Sun, 06 Nov 1994 08:49:37 GMT#}", true, NOV_6_1994},
        ParseCase{"DateRfc850", "{v:#Sunday, 06-Nov-94 08:49:37 GMT#}", true, NOV_6_1994},
        ParseCase{"DateAsctime", "{v:#Sun Nov  6 08:49:37 1994#}", true, NOV_6_1994},
        ParseCase{"DateLeapDay", "{v:#mon, 29 feb 2016 23:59:59 gmt#}", true,
                  JsonDate{2016, 2, 1, 29, 23, 59, 59, 0}},
        ParseCase{"DateNotADate", "{v:#not a date#}", false, {}},
        ParseCase{"DateNoSuchDay", "{v:#Tue, 29 Feb 2100 08:49:37 GMT#}", false, {}},
        ParseCase{"DateNoSuchHour", "{v:#Sun, 06 Nov 1994 24:00:00 GMT#}", false, {}},
        ParseCase{"DateOtherZone", "{v:#Sun, 06 Nov 1994 08:49:37 PST#}", false, {}},
        ParseCase{"DateNotClosed", "[#Sun, 06 Nov 1994 08:49:37 GMT", false, {}},
        ParseCase{"IntegerBeyond32Bits", "{v:9999999999}", true, int64_t{9999999999}},
        ParseCase{"Double", "{v:1.5}", true, 1.5},
        ParseCase{"MemberHoldingObject", "{v:{a:1}}", true, int32_t{0}},
        ParseCase{"MemberHoldingArray", "{v:[1]}", true, int32_t{0}},
        ParseCase{"NullMember", "{v:null}", true, int32_t{0}},
        ParseCase{"ArrayHasNoMembers", "[1]", true, int32_t{0}}),
    testbed::CaseName());

TEST(JsonParseTest, NullLeavesTheJsonEmptyNotInvalid)
{
    // Starts from a filled array to show that parsing null also drops the earlier content. json-c
    // represents null as a null pointer, so only isInvalid tells this state from a failed parse.
    JSON json = parsed("[1]");
    EXPECT_TRUE(JSON_Parse(json, "null"));
    EXPECT_EQ(json.value(), nullptr);
    EXPECT_FALSE(json.isInvalid());
}

TEST(JsonParseTest, ExtraFormsWorkNestedAndAtTheTop)
{
    const JSON top = parsed("<QUJD>");
    EXPECT_EQ(jsonKindOf(top.value()), JsonKind::Bytes);

    const JSON nested = parsed("[{a:[#Sun, 06 Nov 1994 08:49:37 GMT#]}, <QUJD>]");
    const JSON first = JSON_ArrayItem(nested, 0);
    json_object* list = nullptr;
    // JSON_GetMember gives zero for a member that holds an array, so the list is fetched from
    // json-c. The pointer is borrowed and stays valid while first holds the object.
    ASSERT_TRUE(json_object_object_get_ex(first.value(), "a", &list));
    EXPECT_EQ(readJsonDate(json_object_array_get_idx(list, 0)), NOV_6_1994);
    EXPECT_EQ(readJsonBytes(JSON_ArrayItem(nested, 1).value()), JsonBytes{"ABC"});
}

// Texts that begin with a zero character look like the parser's own placeholders; they must come
// through as the texts they are.
TEST(JsonParseTest, TextsBeginningWithZeroCharacterStayTexts)
{
    const JSON json = parsed(R"([<QUJD>, "\u0000S0", '\u0000x', {"\u0000S0": "\u0000S0"}])");
    const JSON lookalike = JSON_ArrayItem(json, 1);
    EXPECT_EQ(jsonKindOf(lookalike.value()), JsonKind::String);
    // The length is passed explicitly because a plain C string would end at the leading zero byte.
    EXPECT_EQ(std::string(json_object_get_string(lookalike.value()),
                          static_cast<size_t>(json_object_get_string_len(lookalike.value()))),
              "\0S0"s);
    EXPECT_EQ(json_object_get_string_len(JSON_ArrayItem(json, 2).value()), 2);
    const JSON object = JSON_ArrayItem(json, 3);
    json_object* member = nullptr;
    // json-c looks names up as C strings, so this one ends at its zero byte, while the value below
    // keeps all 3 bytes.
    ASSERT_TRUE(json_object_object_get_ex(object.value(), "", &member));
    EXPECT_EQ(jsonKindOf(member), JsonKind::String);
    EXPECT_EQ(json_object_get_string_len(member), 3);
}

TEST(JsonConversionTest, ValuesComeBackByTheConversionTables)
{
    JSON emptyJson;
    JSON invalidJson;
    EXPECT_FALSE(JSON_Parse(invalidJson, "x"));
    const JSON objectJson = parsed("{a:1}");
    const JSON arrayJson = parsed("[1]");
    const JSON textJson = parsed("\"shared\"");
    const JSON int64Json = parsed("[5]");
    struct Row {
        const char* name;
        JsonArgument in;
        JsonValue out;
    };
    // The std::cref rows refer to the JSONs above and do not own them, so those must outlive the
    // table. Integers narrower than 32 bits widen to int32: uint8 255 stays 255 and int16 -2 stays
    // -2. A text stops at its first zero byte, but a byte string keeps it.
    const Row rows[] = {
        {"bool", true, true},
        {"uint8 zero-extended", uint8_t{255}, int32_t{255}},
        {"int16 sign-extended", int16_t{-2}, int32_t{-2}},
        {"int32", int32_t{-2147483647 - 1}, int32_t{-2147483647 - 1}},
        {"int64 keeps its kind", int64_t{5}, int64_t{5}},
        {"int64 large", int64_t{-9000000000}, int64_t{-9000000000}},
        {"float", 0.5f, 0.5},
        {"double", -1e300, -1e300},
        {"text literal", "abc", "abc"s},
        {"text up to zero byte", "ab\0c"s, "ab"s},
        {"byte string", JsonBytes{"a\0b"s}, JsonBytes{"a\0b"s}},
        {"date", JsonDate{2024, 2, 4, 29, 13, 5, 6, 789}, JsonDate{2024, 2, 4, 29, 13, 5, 6, 789}},
        {"nothing", std::monostate{}, int32_t{0}},
        {"empty JSON", std::cref(emptyJson), int32_t{0}},
        {"invalid JSON", std::cref(invalidJson), int32_t{0}},
        {"JSON holding an object", std::cref(objectJson), int32_t{0}},
        {"JSON holding an array", std::cref(arrayJson), int32_t{0}},
        {"JSON holding a text", std::cref(textJson), "shared"s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JSON json;
        JSON_SetMember(json, "v", row.in);
        EXPECT_EQ(JSON_GetMember(json, "v"), row.out);
        // At this point json holds an object, so the append has to replace it with a new array; a
        // length of 1 shows that nothing was carried over.
        JSON_ArrayAppend(json, row.in);
        ASSERT_EQ(JSON_ArrayLength(json), 1);
    }
    EXPECT_EQ(JSON_GetMember(objectJson, "missing"), JsonValue{int32_t{0}});
    EXPECT_EQ(JSON_GetMember(objectJson, "A"), JsonValue{int32_t{0}}) << "names match by case";
    // A parsed 5 is of kind Int, unlike the int64 5 set in the table, which keeps its kind despite
    // the small value.
    EXPECT_EQ(jsonKindOf(JSON_ArrayItem(int64Json, 0).value()), JsonKind::Int);
}

TEST(JsonSharingTest, AppendSharesAndSurvivesTheSourcesReset)
{
    JSON document = parsed("{}");
    JSON record;
    JSON_SetMember(record, "序号", int32_t{7});
    JSON_SetMember(record, "代理", "127.0.0.1:8080");
    json_object* recordValue = record.value();
    JSON_ArrayAppend(document, std::cref(record));
    // The same pointer means that the append took a reference and made no copy.
    EXPECT_EQ(JSON_ArrayItem(document, 0).value(), recordValue);

    // Parsing into record gives up its own reference only; the array's reference keeps the old
    // value and its members alive.
    ASSERT_TRUE(JSON_Parse(record, "{}"));
    const JSON item = JSON_ArrayItem(document, 0);
    EXPECT_EQ(item.value(), recordValue);
    EXPECT_EQ(JSON_GetMember(item, "序号"), JsonValue{int32_t{7}});
    EXPECT_EQ(JSON_GetMember(item, "代理"), JsonValue{"127.0.0.1:8080"s});
}

TEST(JsonSharingTest, ResetReleasesALargeArrayButNotElementsHeldElsewhere)
{
    constexpr int32_t ROWS = 20000;
    // Declared before the document so that it is destroyed after it, when late frees could still
    // call back.
    FreeCounter counter;
    JSON document = parsed("{}");
    for (int32_t i = 0; i < ROWS; ++i) {
        JSON record = parsed("{}");
        JSON_SetMember(record, "序号", i);
        JSON_SetMember(record, "代理", "10.0.0.1:3128");
        counter.attach(record.value());
        // When record goes out of scope at the end of each round, the document's reference is the
        // only one left.
        JSON_ArrayAppend(document, std::cref(record));
    }
    ASSERT_EQ(JSON_ArrayLength(document), ROWS);
    std::optional<JSON> held = JSON_ArrayItem(document, 5);

    ASSERT_TRUE(JSON_Parse(document, "{}"));
    // All frees must have happened by the time JSON_Parse returns. Of 20000 records, 19999 are
    // gone and the one in held remains.
    EXPECT_EQ(counter.freed, ROWS - 1);
    EXPECT_TRUE(json_object_is_type(document.value(), json_type_object));
    EXPECT_EQ(json_object_object_length(document.value()), 0);
    EXPECT_EQ(JSON_GetMember(*held, "序号"), JsonValue{int32_t{5}});
    held.reset();
    EXPECT_EQ(counter.freed, ROWS);
}

TEST(JsonSharingTest, AppendingADocumentToItselfAppendsAOneLevelCopy)
{
    JSON document = parsed("[1, {\"a\": 2}]");
    json_object* array = document.value();
    json_object* shared = JSON_ArrayItem(document, 1).value();
    // Appending the array itself would make a cycle, which reference counting could never free, so
    // a copy goes in instead. The length grows from 2 to 3 with the first copy and to 4 with the
    // second.
    JSON_ArrayAppend(document, {std::cref(document), std::cref(document)});

    ASSERT_EQ(document.value(), array);
    ASSERT_EQ(JSON_ArrayLength(document), 4);
    const JSON firstCopy = JSON_ArrayItem(document, 2);
    const JSON secondCopy = JSON_ArrayItem(document, 3);
    EXPECT_NE(firstCopy.value(), array);
    EXPECT_EQ(JSON_ArrayLength(firstCopy), 2);
    // Only the outer array is copied; its elements are the same objects as before.
    EXPECT_EQ(JSON_ArrayItem(firstCopy, 1).value(), shared);
    // Each value is converted just before it is appended, so the second copy has the first.
    EXPECT_EQ(JSON_ArrayLength(secondCopy), 3);
    EXPECT_EQ(JSON_ArrayItem(secondCopy, 2).value(), firstCopy.value());
}

TEST(JsonSharingTest, SettingADocumentIntoItselfSetsAOneLevelCopy)
{
    JSON document = parsed("{a: 1, b: {}}");
    json_object* object = document.value();
    json_object* shared = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(object, "b", &shared));
    // The order matters: the copy is taken while a is still 1, then the old a is removed, and the
    // copy is added under that name at the end.
    JSON_SetMember(document, "a", std::cref(document));

    EXPECT_EQ(memberNames(document), (std::vector<std::string>{"b", "a"}));
    json_object* copy = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(object, "a", &copy));
    EXPECT_NE(copy, object);
    json_object* copiedA = nullptr;
    json_object* copiedB = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(copy, "a", &copiedA));
    ASSERT_TRUE(json_object_object_get_ex(copy, "b", &copiedB));
    EXPECT_EQ(json_object_get_int(copiedA), 1) << "the copy is taken before the old member goes";
    // The copy goes one level deep, so b is shared between the document and its copy.
    EXPECT_EQ(copiedB, shared);
}

TEST(JsonMemberTest, SettingAnExistingNameMovesItToTheEndAndReleasesTheOldValue)
{
    FreeCounter counter;
    JSON old = parsed("{}");
    counter.attach(old.value());
    JSON json;
    JSON_SetMember(json, "a", std::cref(old));
    JSON_SetMember(json, "b", int32_t{2});
    // This drops the test's own reference; the count stays 0 because json still holds the value.
    old.reset();
    EXPECT_EQ(counter.freed, 0);

    JSON_SetMember(json, "a", int32_t{3});
    EXPECT_EQ(counter.freed, 1);
    // The member is removed and added again, which puts it last. A plain json_object_object_add
    // would replace the value in place and leave the order a, b.
    EXPECT_EQ(memberNames(json), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(JSON_GetMember(json, "a"), JsonValue{int32_t{3}});
}

TEST(JsonMemberTest, WrongContainerIsReplacedByANewOne)
{
    JSON json = parsed("[1, 2]");
    // An array cannot take a named member, so it is dropped and an object with k alone takes its
    // place.
    JSON_SetMember(json, "k", "v");
    EXPECT_EQ(memberNames(json), std::vector<std::string>{"k"});
    EXPECT_EQ(JSON_ArrayLength(json), 0);

    // The reverse case: the object gives way to an array. The monostate becomes a null element,
    // which still counts towards the length of 3.
    JSON_ArrayAppend(json, {int32_t{1}, "two", std::monostate{}});
    ASSERT_EQ(JSON_ArrayLength(json), 3);
    EXPECT_EQ(json_object_get_int(JSON_ArrayItem(json, 0).value()), 1);
    EXPECT_STREQ(json_object_get_string(JSON_ArrayItem(json, 1).value()), "two");
    EXPECT_EQ(JSON_ArrayItem(json, 2).value(), nullptr);

    JSON invalid;
    EXPECT_FALSE(JSON_Parse(invalid, "{"));
    JSON_SetMember(invalid, "k", true);
    // A successful set also clears the invalid mark left by the failed parse.
    EXPECT_FALSE(invalid.isInvalid());
    EXPECT_EQ(JSON_GetMember(invalid, "k"), JsonValue{true});
}

TEST(JsonArrayTest, ItemOutsideTheArrayOrOfNoArrayIsEmpty)
{
    // The null in the middle is inside the array, yet its item holds no value, just like one out
    // of range.
    const JSON array = parsed("[0, null, 2]");
    // The member is named like an index, to show that an index is never looked up as a name.
    const JSON object = parsed("{\"0\": 1}");
    const JSON empty;
    struct Row {
        const JSON& json;
        int32_t index;
        bool holds;
    };
    // The extreme indexes guard against wrapping or truncation when an int32 is turned into
    // json-c's size_t.
    const Row rows[] = {{array, -1, false},        {array, 3, false}, {array, INT32_MIN, false},
                        {array, INT32_MAX, false}, {array, 1, false}, {object, 0, false},
                        {empty, 0, false},         {array, 0, true},  {array, 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const JSON item = JSON_ArrayItem(row.json, row.index);
        EXPECT_EQ(item.value() != nullptr, row.holds);
        // A miss gives an empty JSON, not an invalid one, so it cannot be mistaken for a parse
        // failure.
        EXPECT_FALSE(item.isInvalid());
        EXPECT_EQ(JSON_GetMember(item, "0"), JsonValue{int32_t{0}});
    }
    EXPECT_EQ(JSON_ArrayLength(object), 0);
}

TEST(JsonArrayTest, TakenElementLeavesANullSlotAndEveryOtherIndexAsItWas)
{
    constexpr int32_t ROWS = 5;
    FreeCounter counter;
    JSON document = parsed("{}");
    for (int32_t i = 0; i < ROWS; ++i) {
        JSON record;
        JSON_SetMember(record, "序号", i);
        counter.attach(record.value());
        JSON_ArrayAppend(document, std::cref(record));
    }

    std::optional<JSON> taken = JSON_ArrayTake(document, 2);
    EXPECT_EQ(JSON_GetMember(*taken, "序号"), JsonValue{int32_t{2}});
    EXPECT_EQ(JSON_ArrayLength(document), ROWS);
    EXPECT_EQ(JSON_ArrayItem(document, 2).value(), nullptr);
    EXPECT_EQ(JSON_ArrayTake(document, 2).value(), nullptr) << "an element is taken once";
    for (const int32_t later : {3, 4})
        EXPECT_EQ(JSON_GetMember(JSON_ArrayTake(document, later), "序号"), JsonValue{later});
    EXPECT_EQ(counter.freed, 2) << "taken elements with no other holder are freed at once";
    taken.reset();
    EXPECT_EQ(counter.freed, 3);
    EXPECT_EQ(JSON_GetMember(JSON_ArrayItem(document, 1), "序号"), JsonValue{int32_t{1}});

    JSON object = parsed("{\"0\": 1}");
    for (const int32_t outside : {-1, ROWS, INT32_MAX})
        EXPECT_EQ(JSON_ArrayTake(document, outside).value(), nullptr) << outside;
    EXPECT_EQ(JSON_ArrayTake(object, 0).value(), nullptr);
    EXPECT_EQ(JSON_ArrayLength(document), ROWS);
    ASSERT_TRUE(JSON_Parse(document, "{}"));
    EXPECT_EQ(counter.freed, ROWS);
}

} // namespace
