// The mapping rule on models that hold every supported field kind: one
// table of JSON inputs and what each field must read afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/ResultModel.h"

namespace camclient::model {
namespace {

// The nested model used by Sample. Its count starts at 7, a value that differs from zero, so a
// default that was kept can be told from a field that was cleared.
struct Part : ResultModel {
  std::optional<std::string> name;
  std::int64_t count = 7;
  CAMCLIENT_MODEL_FIELDS(Part, name, count)
};

// Holds one field for each shape the mapper handles. The plain fields start at true and 1 so that
// a wrongful reset shows, the optional ones separate absence from false or 0, and ids has no
// absent state at all. A new field also needs an entry in the field table and a line in
// expectDefaults.
struct Sample : ResultModel {
  std::optional<std::string> text;
  bool flag = true;
  std::optional<bool> maybeFlag;
  std::int64_t level = 1;
  std::optional<std::int64_t> maybeLevel;
  std::optional<JsonNumber> number;
  std::shared_ptr<Part> part;
  std::optional<std::vector<std::shared_ptr<Part>>> parts;
  std::optional<std::vector<std::string>> tags;
  std::vector<std::int64_t> ids;
  CAMCLIENT_MODEL_FIELDS(Sample, text, flag, maybeFlag, level, maybeLevel, number, part, parts,
                         tags, ids)
};

// A class that inherits the base's empty table instead of declaring its own
// is no model: decoding it does not compile.
struct NoTable : ResultModel {
  std::optional<std::string> text;
};
// These rules are checked while compiling, so breaking one stops the build instead of failing a
// test. The base itself qualifies with its empty table.
static_assert(Model<Sample> && Model<Part> && Model<ResultModel>);
static_assert(!Model<NoTable>);

// The report holds the expected counts, first the fields of the wrong kind and then the dropped
// list elements. An empty {} expects both to be zero.
struct MapperCase {
  const char* name;
  const char* json;
  std::function<void(const Sample&)> check;
  DecodeReport report;
};

// Shared by the cases in which no field may change. The expectations are not fatal, so one run
// lists every field that deviates.
void expectDefaults(const Sample& s) {
  EXPECT_FALSE(s.text);
  EXPECT_TRUE(s.flag);
  EXPECT_FALSE(s.maybeFlag);
  EXPECT_EQ(s.level, 1);
  EXPECT_FALSE(s.maybeLevel);
  EXPECT_FALSE(s.number);
  EXPECT_EQ(s.part, nullptr);
  EXPECT_FALSE(s.parts);
  EXPECT_FALSE(s.tags);
  EXPECT_TRUE(s.ids.empty());
}

// A null or missing key is not an error and counts nothing. In the wrong-kind case all ten fields
// are hit, giving {10, 0}; even 2.0 is refused for an integer field, and a list is refused where a
// nested object belongs.
const MapperCase kCases[] = {
    {"empty object keeps every default", R"({})", expectDefaults, {}},
    {"every key null keeps every default",
     R"({"text":null,"flag":null,"maybeFlag":null,"level":null,"maybeLevel":null,"number":null,
         "part":null,"parts":null,"tags":null,"ids":null})",
     expectDefaults,
     {}},
    {"wrong kinds keep every default and are counted",
     R"({"text":5,"flag":"true","maybeFlag":1,"level":"2","maybeLevel":2.0,"number":"3",
         "part":[],"parts":{},"tags":"a","ids":7})",
     expectDefaults,
     {10, 0}},
    {"keys differing in letter case fill nothing",
     R"({"Text":"x","FLAG":false,"Level":3,"Part":{"name":"n"}})",
     expectDefaults,
     {}},
    {"unknown keys are ignored", R"({"other":1,"nested":{"text":"no"}})", expectDefaults, {}},
    {"values of the right kind fill their fields",
     R"({"text":"hello","flag":false,"maybeFlag":false,"level":-9,"maybeLevel":0,"tags":["a","b"],"ids":[3,1]})",
     [](const Sample& s) {
       EXPECT_EQ(s.text, "hello");
       EXPECT_FALSE(s.flag);
       ASSERT_TRUE(s.maybeFlag);  // false, not absent
       EXPECT_FALSE(*s.maybeFlag);
       EXPECT_EQ(s.level, -9);
       ASSERT_TRUE(s.maybeLevel);  // 0, not absent
       EXPECT_EQ(*s.maybeLevel, 0);
       EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "b"}));
       EXPECT_EQ(s.ids, (std::vector<std::int64_t>{3, 1}));
     },
     {}},
    {"integers outside the signed 64-bit range are the wrong kind",
     R"({"level":9223372036854775808,"maybeLevel":18446744073709551615})",
     [](const Sample& s) {
       // 9223372036854775808 is one more than the signed maximum. It is refused and counted
       // instead of wrapping to a negative level, so the default 1 stays.
       EXPECT_EQ(s.level, 1);
       EXPECT_FALSE(s.maybeLevel);
     },
     {2, 0}},
    {"the signed 64-bit ends are read exactly",
     R"({"level":9223372036854775807,"maybeLevel":-9223372036854775808})",
     [](const Sample& s) {
       EXPECT_EQ(s.level, INT64_MAX);
       EXPECT_EQ(s.maybeLevel, INT64_MIN);
     },
     {}},
    {"a number field keeps an integer as an integer",
     R"({"number":42})",
     [](const Sample& s) {
       ASSERT_TRUE(s.number);
       EXPECT_TRUE(s.number->isInteger());
       EXPECT_EQ(*s.number, JsonNumber(std::int64_t{42}));
     },
     {}},
    {"a number field keeps a float as a float",
     R"({"number":1.5e3})",
     [](const Sample& s) {
       ASSERT_TRUE(s.number);
       // The way the number is written decides its kind: 1.5e3 equals the whole number 1500 but is
       // parsed as a float and must stay one.
       EXPECT_TRUE(s.number->isFloatingPoint());
       EXPECT_DOUBLE_EQ(s.number->toDouble(), 1500.0);
     },
     {}},
    {"a number field keeps an unsigned integer past the signed range",
     R"({"number":18446744073709551615})",
     [](const Sample& s) {
       ASSERT_TRUE(s.number);
       // The same value that maybeLevel refuses fits here, since JsonNumber also covers the
       // unsigned 64-bit range.
       EXPECT_EQ(*s.number, JsonNumber(std::uint64_t{18446744073709551615u}));
     },
     {}},
    {"a nested model comes from an object and keeps its own defaults",
     R"({"part":{"name":"inner"}})",
     [](const Sample& s) {
       ASSERT_NE(s.part, nullptr);
       EXPECT_EQ(s.part->name, "inner");
       EXPECT_EQ(s.part->count, 7);
     },
     {}},
    {"an empty list is present and empty",
     R"({"parts":[],"tags":[]})",
     [](const Sample& s) {
       ASSERT_TRUE(s.parts);
       EXPECT_TRUE(s.parts->empty());
       ASSERT_TRUE(s.tags);
       EXPECT_TRUE(s.tags->empty());
     },
     {}},
    {"list elements of the wrong kind are dropped and the rest keep their order",
     R"({"parts":[{"name":"a"},5,null,"x",[],{"name":"b","count":2}],"tags":["x",1,null,"y"]})",
     [](const Sample& s) {
       ASSERT_TRUE(s.parts);
       // Of six elements, the 5, the null, the "x" and the [] are dropped, and tags loses 1 and
       // null, which makes the expected count of 6. A null inside a list counts as dropped,
       // although a null field counts as nothing.
       ASSERT_EQ(s.parts->size(), 2u);
       EXPECT_EQ((*s.parts)[0]->name, "a");
       EXPECT_EQ((*s.parts)[1]->name, "b");
       EXPECT_EQ((*s.parts)[1]->count, 2);
       EXPECT_EQ(s.tags, (std::vector<std::string>{"x", "y"}));
     },
     {0, 6}},
    {"a wrong kind inside a nested model is counted and leaves that field only",
     R"({"part":{"name":1,"count":3}})",
     [](const Sample& s) {
       ASSERT_NE(s.part, nullptr);
       // The bad name does not discard the part, and its count of one reaches the report of the
       // outer decode.
       EXPECT_FALSE(s.part->name);
       EXPECT_EQ(s.part->count, 3);
     },
     {1, 0}},
};

TEST(ModelMapper, DecodesByTheFieldTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new report for each case keeps the counts of earlier cases out of the comparison.
    DecodeReport report;
    const auto model = decodeModel<Sample>(nlohmann::json::parse(c.json), &report);
    // Fatal because the model is dereferenced next. It ends the whole test, so later cases do not
    // run after such a failure.
    ASSERT_NE(model, nullptr);
    c.check(*model);
    EXPECT_EQ(report.wrongKindFields, c.report.wrongKindFields);
    EXPECT_EQ(report.droppedElements, c.report.droppedElements);
  }
}

// A list holding an object is still not an object, and a top-level null gives no model rather than
// one with defaults.
TEST(ModelMapper, GivesNoModelForAnythingButAnObject) {
  for (const char* text : {"[]", "[{}]", "\"x\"", "3", "true", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeModel<Sample>(nlohmann::json::parse(text)), nullptr);
  }
}

TEST(ModelMapper, EncodesPresentFieldsAndLeavesAbsentOptionalsOut) {
  const Sample empty;
  // Plain fields are written even at their defaults, which is why flag, level and the empty ids
  // appear. Absent optionals and the null part leave no key behind, not even a null.
  EXPECT_EQ(encodeModel(empty), nlohmann::json::parse(R"({"flag":true,"level":1,"ids":[]})"));

  // The text sets every field of Sample so that the round trip covers the whole table. Inside
  // part, count must be spelled out although 7 is its default, because encoding writes it anyway;
  // name is absent and stays out.
  const auto text =
      R"({"text":"t","flag":false,"maybeFlag":false,"level":2,"maybeLevel":0,"number":2.5,
                        "part":{"count":7},"parts":[{"name":"a","count":1}],"tags":[],"ids":[5]})";
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(encodeModel(*decodeModel<Sample>(json)), json);
}

// Two decodes of one JSON give separate objects, so equality has to look through the pointers,
// both for the single part and for the elements of the list.
TEST(ModelMapper, EqualityComparesNestedModelsByContent) {
  const auto json = nlohmann::json::parse(R"({"part":{"name":"a"},"parts":[{"name":"b"}]})");
  const auto a = decodeModel<Sample>(json);
  const auto b = decodeModel<Sample>(json);
  EXPECT_NE(a->part, b->part);  // separate objects...
  EXPECT_EQ(*a, *b);            // ...equal content

  // Changes one element of the list, then restores 7 so that the next difference comes from the
  // removed part alone: a null pointer does not equal a present model.
  b->parts->front()->count = 8;
  EXPECT_NE(*a, *b);
  b->parts->front()->count = 7;
  b->part.reset();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(Sample{}, Sample{});
}

// Decoding into an existing object updates it in place. The absent key keeps "kept" instead of
// going back to none, and input that is no object returns false and leaves level at 4.
TEST(ModelMapper, DecodeIntoLeavesFieldsWhoseKeysAreAbsent) {
  Sample s;
  s.text = "kept";
  EXPECT_TRUE(decodeInto(s, nlohmann::json::parse(R"({"level":4})")));
  EXPECT_EQ(s.text, "kept");
  EXPECT_EQ(s.level, 4);
  EXPECT_FALSE(decodeInto(s, nlohmann::json::array()));
  EXPECT_EQ(s.level, 4);
}

// Unlike list fields inside a model, which close the gap, this operation preserves positions: the
// 3 becomes a null pointer at index 1. Callers must therefore check each element before using it.
// A value that is not a list gives none, while an empty list gives a present, empty one.
TEST(ModelMapper, ListOperationKeepsAGapWhereAnElementIsNoObject) {
  EXPECT_FALSE(decodeModelList<Part>(nlohmann::json::object()));
  EXPECT_FALSE(decodeModelList<Part>(nlohmann::json(nullptr)));

  const auto list = decodeModelList<Part>(nlohmann::json::parse(R"([{"name":"a"},3,{}])"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]->name, "a");
  EXPECT_EQ((*list)[1], nullptr);
  ASSERT_NE((*list)[2], nullptr);
  // An empty object is still an object, so it yields a model with its defaults and not a gap.
  EXPECT_EQ((*list)[2]->count, 7);

  const auto empty = decodeModelList<Part>(nlohmann::json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(JsonNumber, KeepsKindAndValue) {
  EXPECT_TRUE(JsonNumber(3).isInteger());
  EXPECT_TRUE(JsonNumber(3u).isInteger());
  // Signed and unsigned inputs of the same value compare equal, so equality does not depend on the
  // C++ type a number came from.
  EXPECT_EQ(JsonNumber(3u), JsonNumber(3));  // one representation per integer
  EXPECT_TRUE(JsonNumber(3.0).isFloatingPoint());
  EXPECT_NE(JsonNumber(3.0), JsonNumber(3));  // 3 and 3.0 are different kinds
  // The largest unsigned value has no exact double. The conversion and the literal both round to 2
  // to the power of 64, so the exact comparison holds.
  EXPECT_EQ(JsonNumber(UINT64_MAX).toDouble(), 18446744073709551615.0);
}

// With no fields in its table, the base ignores the key "a", and it encodes to an empty object
// rather than null.
TEST(ModelMapper, ResultModelAcceptsAnyObject) {
  EXPECT_NE(decodeModel<ResultModel>(nlohmann::json::parse(R"({"a":1})")), nullptr);
  EXPECT_EQ(encodeModel(ResultModel{}), nlohmann::json::object());
}

enum class Colour { Red, Green };
inline constexpr auto kColours = makeTextEnum<Colour>({{Colour::Red, "r"}, {Colour::Green, "g"}});

// Lookup compares the whole text exactly: another letter case or a trailing space gives none, and
// a default is left to the caller. The reverse direction returns the text paired with the value.
TEST(TextEnum, MapsRawTextBothWaysAndUnknownToNone) {
  EXPECT_EQ(kColours.fromRaw("r"), Colour::Red);
  EXPECT_EQ(kColours.fromRaw("g"), Colour::Green);
  EXPECT_EQ(kColours.fromRaw("R"), std::nullopt);
  EXPECT_EQ(kColours.fromRaw(""), std::nullopt);
  EXPECT_EQ(kColours.fromRaw("r "), std::nullopt);
  EXPECT_EQ(kColours.rawValue(Colour::Green), "g");
}

}  // namespace
}  // namespace camclient::model
