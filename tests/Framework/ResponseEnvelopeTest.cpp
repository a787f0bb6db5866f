// The envelope rule: every answer (or transport failure) and what the model,
// list and plain forms make of it.

#include <gtest/gtest.h>

#include "Framework/ResponseEnvelope.h"
#include "model/ResultModel.h"

namespace camclient::cloud {
namespace {

// One field without a value and one with a default other than zero, so a key missing from the JSON
// (count stays 5) can be told from a number that was decoded.
struct Item : model::ResultModel {
  std::optional<std::string> name;
  std::int64_t count = 5;
  CAMCLIENT_MODEL_FIELDS(Item, name, count)
};

// parse throws on malformed text, so the cases built here are valid JSON throughout; an answer
// that is no JSON cannot be expressed this way.
HttpAnswer jsonAnswer(const char* text, long status = 200) {
  return HttpAnswer{status, nlohmann::json::parse(text)};
}

TEST(ErrorModel, MissingCodeAndMessageTakeTheDefaults) {
  const ErrorModel none(std::nullopt, std::nullopt);
  EXPECT_EQ(none.eCode, -1);
  EXPECT_EQ(none.eMessage, "server internal error");
  const ErrorModel given(1002, "x");
  EXPECT_EQ(given.eCode, 1002);
  EXPECT_EQ(given.eMessage, "x");
  const ErrorModel emptyText(7, "");
  EXPECT_EQ(emptyText.eMessage, "");  // an empty text is a message, not a missing one
}

// One answer and what the model form makes of it. There are three outcomes: a model, an error, or
// neither, the last written as model false with an empty code.
struct ModelCase {
  const char* name;
  const char* body;
  long status;
  bool model;                        // a model comes back
  std::optional<std::int64_t> code;  // an error with this code comes back
  // Compared only when code is set; the rows without an error leave it empty.
  const char* message;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in messages;
  // otherwise it would dump the struct's bytes.
  friend void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }
};

class ModelForm : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelForm, GivesModelErrorOrNeither) {
  const auto& c = GetParam();
  const auto outcome = modelOutcome<Item>(Envelope::from(jsonAnswer(c.body, c.status)));
  EXPECT_EQ(outcome.model != nullptr, c.model);
  if (c.code) {
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->eCode, *c.code);
    EXPECT_EQ(outcome.error->eMessage, c.message);
  } else {
    EXPECT_FALSE(outcome.error);
  }
}

// "Envelope" is a prefix: a row runs as Envelope/ModelForm.GivesModelErrorOrNeither/okWithResult.
// The last argument takes the row's name for this, so names must be unique and hold no spaces or
// dashes. In the rows, "ok" must match exactly, the code must be an integer and the message a
// text. Code and message fall back separately: code 9 with message 4 keeps the 9 and takes the
// default text.
INSTANTIATE_TEST_SUITE_P(
    Envelope, ModelForm,
    ::testing::Values(
        ModelCase{"okWithResult", R"({"status":"ok","result":{"name":"a"}})", 200, true, {}, ""},
        ModelCase{"okWithoutResult", R"({"status":"ok"})", 200, false, {}, ""},
        ModelCase{"okWithArrayResult", R"({"status":"ok","result":[]})", 200, false, {}, ""},
        ModelCase{"okWithNullResult", R"({"status":"ok","result":null})", 200, false, {}, ""},
        ModelCase{"statusCaseMatters", R"({"status":"OK","result":{}})", 200, false, -1,
                  "server internal error"},
        ModelCase{"statusNotText", R"({"status":true,"code":3})", 200, false, 3,
                  "server internal error"},
        ModelCase{"noStatus", R"({"result":{}})", 200, false, -1, "server internal error"},
        ModelCase{"quotedCodeIsNoCode", R"({"status":"fail","code":"1008"})", 200, false, -1,
                  "server internal error"},
        ModelCase{"fractionalCodeIsNoCode", R"({"status":"fail","code":1.5})", 200, false, -1,
                  "server internal error"},
        ModelCase{"messageNotText", R"({"status":"fail","code":9,"message":4})", 200, false, 9,
                  "server internal error"},
        ModelCase{"http500ErrorBodyAsUsual", R"({"status":"error","code":1002,"message":"x"})", 500,
                  false, 1002, "x"},
        ModelCase{"http500OkBodyAsUsual", R"({"status":"ok","result":{}})", 500, true, {}, ""},
        ModelCase{"bareNumber", "42", 200, false, -1, "server model is nil"},
        ModelCase{"bareText", R"("hello")", 200, false, -1, "server model is nil"},
        ModelCase{"bareArray", "[1,2]", 200, false, -1, "server model is nil"}),
    [](const auto& info) { return info.param.name; });

TEST(Envelope, MissingKeysLeaveTheModelDefaults) {
  const auto outcome =
      modelOutcome<Item>(Envelope::from(jsonAnswer(R"({"status":"ok","result":{"name":"n"}})")));
  ASSERT_TRUE(outcome.model);
  EXPECT_EQ(outcome.model->name, "n");
  EXPECT_EQ(outcome.model->count, 5);
}

// There is no status and no body, so the failure's own code and text reach the caller instead of
// the defaults -1 and "server internal error".
TEST(Envelope, TransportFailureCarriesItsCodeAndText) {
  const HttpAnswer failed{std::nullopt, HttpFailure{28, "Timeout was reached"}};
  const auto outcome = modelOutcome<Item>(Envelope::from(failed));
  EXPECT_FALSE(outcome.model);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->eCode, 28);
  EXPECT_EQ(outcome.error->eMessage, "Timeout was reached");
}

TEST(Envelope, ListForm) {
  auto list = [](const char* body) { return listOutcome<Item>(Envelope::from(jsonAnswer(body))); };

  const auto two = list(R"({"status":"ok","result":[{"name":"a"},{"count":2}]})");
  ASSERT_TRUE(two.list);
  ASSERT_EQ(two.list->size(), 2u);
  EXPECT_EQ((*two.list)[0]->name, "a");
  // This element has no "name" and still counts as a model: missing keys do not spoil a list.
  EXPECT_EQ((*two.list)[1]->count, 2);
  EXPECT_FALSE(two.error);

  // An empty array is a result, a list with no elements. An object in its place, as in the next
  // case, gives neither a list nor an error.
  const auto empty = list(R"({"status":"ok","result":[]})");
  ASSERT_TRUE(empty.list);
  EXPECT_TRUE(empty.list->empty());

  const auto object = list(R"({"status":"ok","result":{}})");
  EXPECT_FALSE(object.list);
  EXPECT_FALSE(object.error);

  // An element that is no model makes the answer unusable: the caller hears
  // of it as an error instead of never hearing back.
  const auto gap = list(R"({"status":"ok","result":[{"name":"a"},3]})");
  // The good first element is not handed on either; a list comes back whole or not at all.
  EXPECT_FALSE(gap.list);
  ASSERT_TRUE(gap.error);
  EXPECT_EQ(gap.error->eCode, -1);
  EXPECT_EQ(gap.error->eMessage, "server model is nil");

  const auto failed = list(R"({"status":"error","code":4})");
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->eCode, 4);
}

}  // namespace
}  // namespace camclient::cloud
