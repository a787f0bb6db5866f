/*
 * Pins down the text helpers with small input and output tables, many of them at edges such as
 * empty input, broken UTF-8 and out-of-range numbers. Each helper is called on its own, without
 * shared state. Failure is reported in two ways: parsing and substring helpers give none, while
 * percent decoding and query encoding give an empty text. Non-ASCII input is written as byte
 * escapes, so the expected bytes do not depend on the source encoding.
 */
#include <gtest/gtest.h>

#include <array>

#include "model/helpers/ByteText.h"
#include "model/helpers/Substrings.h"
#include "model/helpers/TextParsing.h"
#include "model/helpers/TextTrimming.h"
#include "model/helpers/UrlText.h"

namespace camclient::model {
namespace {

TEST(UrlText, Base64IsMadeUrlSafe) {
  // '+' becomes '-', '/' becomes '_' and the '=' padding is removed.
  EXPECT_EQ(makeBase64UrlSafe("ab+/cd=="), "ab-_cd");
  EXPECT_EQ(makeBase64UrlSafe("plainText09"), "plainText09");
  // '=' is dropped wherever it stands, not just at the end, so "=+=/=" leaves the two replaced
  // characters.
  EXPECT_EQ(makeBase64UrlSafe("=+=/="), "-_");
  EXPECT_EQ(makeBase64UrlSafe(""), "");
}

// The separators & = + / ? pass through unchanged, whereas '%' becomes "%25". Input that is not
// UTF-8 gives the same empty result as an empty text, so the result alone does not tell them
// apart.
TEST(UrlText, PercentEncodesAQueryValue) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"a b&c=d/\xC3\xA9", "a%20b&c=d/%C3%A9"},
      {"100%", "100%25"},
      {"AZaz09@-._~!$&'()*+,;=:/?", "AZaz09@-._~!$&'()*+,;=:/?"},
      {"#[]\"<>\\^`{|}", "%23%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\n\t", "%0A%09"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"", ""},
      {"bad\xFF", ""},  // not UTF-8: cannot be encoded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percentEncodeQueryValue(c.in), c.out);
  }
}

// Here the caller chooses the punctuation to keep. With an empty set even '-' turns into "%2D",
// while letters and digits still pass. Encoding works byte by byte, so the stray byte FF becomes
// "%FF" instead of failing.
TEST(UrlText, PercentEncodingKeepsLettersDigitsAndTheGivenPunctuation) {
  struct Case {
    const char* in;
    std::string_view kept;
    const char* out;
  } const cases[] = {
      {"AZaz09-._~", kUnreservedPunctuation, "AZaz09-._~"},
      {"a b/c?d=e&f+g*", kUnreservedPunctuation, "a%20b%2Fc%3Fd%3De%26f%2Bg%2A"},
      {"\xC3\xA9\xFF", kUnreservedPunctuation, "%C3%A9%FF"},  // any bytes, UTF-8 or not
      {"a b/c?d=e", kQueryValuePunctuation, "a%20b/c?d=e"},
      {"x-y", "", "x%2Dy"},
      {"", kUnreservedPunctuation, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percentEncode(c.in, c.kept), c.out);
  }
}

// One broken escape empties the whole result, even when the text before it is fine, as in "100%".
// '+' stays a plus and is not turned into a space, and hex digits are accepted in both letter
// cases.
TEST(UrlText, PercentDecodeUndoesEscapesOrGivesEmpty) {
  EXPECT_EQ(percentDecode("a%20b%C3%A9+"), "a b\xC3\xA9+");
  EXPECT_EQ(percentDecode("%2f%2F"), "//");
  EXPECT_EQ(percentDecode("100%"), "");
  EXPECT_EQ(percentDecode("%4"), "");
  EXPECT_EQ(percentDecode("%zz"), "");
  EXPECT_EQ(percentDecode("%FF"), "");  // not UTF-8
}

// The accepted form is one optional sign followed by digits, with nothing before or after. Leading
// zeros do not switch to octal. One past the largest value, 9223372036854775808, gives none rather
// than wrapping to a negative number.
TEST(TextParsing, IntegersAreWholeSignedDecimalTexts) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } const cases[] = {
      {"42", 42},
      {"+42", 42},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseIntValue(c.text), c.value);
  }
}

TEST(TextParsing, FloatingPointIgnoresTheLocaleAndNeedsTheWholeText) {
  EXPECT_EQ(parseDoubleValue("1.5"), 1.5);
  EXPECT_EQ(parseDoubleValue("+2.5e3"), 2500.0);
  EXPECT_EQ(parseDoubleValue("-0.25"), -0.25);
  EXPECT_EQ(parseDoubleValue("1588321800000"), 1588321800000.0);
  // The comma is not a decimal separator under this rule, and the leading "1" is not returned as a
  // partial result.
  EXPECT_EQ(parseDoubleValue("1,5"), std::nullopt);
  EXPECT_EQ(parseDoubleValue("1.5x"), std::nullopt);
  EXPECT_EQ(parseDoubleValue(" 1"), std::nullopt);
  EXPECT_EQ(parseDoubleValue(""), std::nullopt);
  EXPECT_EQ(parseFloatValue("0.5"), 0.5f);
  EXPECT_EQ(parseFloatValue("abc"), std::nullopt);
}

// The words themselves carry no meaning: "false" is true because it is neither blank nor exactly
// "0". "00" differs from "0" and so is true, and a lone line break does not count as blank.
TEST(TextParsing, BoolValueOfText) {
  EXPECT_TRUE(boolValueOfText("false"));
  EXPECT_TRUE(boolValueOfText("TRUE"));
  EXPECT_TRUE(boolValueOfText("00"));
  EXPECT_FALSE(boolValueOfText("0"));
  EXPECT_FALSE(boolValueOfText(" "));
  EXPECT_FALSE(boolValueOfText(""));
  EXPECT_TRUE(boolValueOfText("\n"));
}

TEST(TextTrimming, BlankAndTrimmingTellLineBreaksApart) {
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank(" \t  "));
  EXPECT_TRUE(isBlank("\xC2\xA0\xE3\x80\x80"));  // no-break space, ideographic space
  EXPECT_FALSE(isBlank("\n"));
  EXPECT_FALSE(isBlank(" x "));

  EXPECT_EQ(trimmingWhitespaces(" \t a b \t"), "a b");
  EXPECT_EQ(trimmingWhitespaces(" \na\n "), "\na\n");
  // The last three bytes are U+2028, the line separator, which this variant strips along with
  // ordinary line breaks.
  EXPECT_EQ(trimmingWhitespacesAndNewlines(" \n\r\ta b\n \xE2\x80\xA8"), "a b");
  // The second argument is a set of characters, not a word: "xx" goes from the front and "xyx"
  // from the back.
  EXPECT_EQ(trimmingCharactersInString("xxhixyx", "xy"), "hi");
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // letter 'a' would become part of the escape after \xC3.
  EXPECT_EQ(trimmingCharactersInString("\xC3\xA9"
                                       "a\xC3\xA9",
                                       "\xC3\xA9"),
            "a");
  EXPECT_EQ(trimmingCharactersInString("abc", ""), "abc");
}

TEST(TextTrimming, RemovingOccurrencesAndCaseInsensitiveEquality) {
  EXPECT_EQ(removingOccurrences("a:b::c", ":"), "abc");
  // Matches are removed without overlapping: two of "aa" use up all four letters. An empty pattern
  // removes nothing.
  EXPECT_EQ(removingOccurrences("aaaa", "aa"), "");
  EXPECT_EQ(removingOccurrences("abc", ""), "abc");

  using Opt = std::optional<std::string>;
  EXPECT_TRUE(equalsIgnoringCase(Opt{}, Opt{}));
  EXPECT_FALSE(equalsIgnoringCase(Opt{}, Opt{"a"}));
  EXPECT_FALSE(equalsIgnoringCase(Opt{"a"}, Opt{}));  // a missing second text is not equal
  EXPECT_TRUE(equalsIgnoringCase(Opt{"MacOS"}, Opt{"macos"}));
  EXPECT_FALSE(equalsIgnoringCase(Opt{"macos"}, Opt{"macos "}));
}

// The length is in UTF-16 units, not bytes or characters. "\xC3\xA9" is two bytes but one unit, so
// length 2 also reaches the 'z', while the emoji is four bytes and two units and fills length 2
// alone. Too long a length gives none instead of a shortened text.
TEST(Substrings, AfterMarkerWithLengthCountsUtf16UnitsAndStaysInRange) {
  struct Case {
    const char* marker;
    std::size_t length;
    const char* text;
    std::optional<std::string> expected;
  } const cases[] = {
      {":", 2, "12:30", "30"},
      {":", 2, "1230", std::nullopt},
      {":", 3, "12:30", std::nullopt},  // past the end
      {":", 0, "12:", ""},
      {":", 2, "a:\xC3\xA9z", "\xC3\xA9z"},
      {":", 2, "a:\xF0\x9F\x98\x80z", "\xF0\x9F\x98\x80"},  // one surrogate pair
      {":", 1, "a:\xF0\x9F\x98\x80z", std::nullopt},        // would split the pair
      {"", 1, "abc", std::nullopt},
      {":", 1, "a:\xFF", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(substringAfterMarkerWithLength(c.marker, c.length, c.text), c.expected);
  }
}

TEST(Substrings, MarkerHelpersGiveNoneWhenAMarkerIsMissing) {
  // The first end marker after the start wins, so the result is "ab" and not "ab]y".
  EXPECT_EQ(substringBetween("x[ab]y]", "[", "]"), "ab");
  EXPECT_EQ(substringBetween("]x[ab", "[", "]"), std::nullopt);  // no end after the start
  EXPECT_EQ(substringBetween("ab", "[", "]"), std::nullopt);
  EXPECT_EQ(substringBetween("\xF0\x9F\x98\x80[\xF0\x9F\x98\x80]", "[", "]"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(substringBetween("[]", "[", "]"), "");

  EXPECT_EQ(substringBeforeMarker("key=value=x", "="), "key");
  EXPECT_EQ(substringBeforeMarker("novalue", "="), std::nullopt);

  // The split is at the first marker, so later '=' signs stay in the value.
  EXPECT_EQ(substringAfterMarker("key=value=x", "="), "value=x");
  EXPECT_EQ(substringAfterMarker("\xF0\x9F\x98\x80=\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "="),
            "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  EXPECT_EQ(substringAfterMarker("key=", "="), "");
  EXPECT_EQ(substringAfterMarker("key", "="), std::nullopt);
}

TEST(ByteText, Utf8AndHex) {
  const std::array<std::uint8_t, 3> ok{'h', 0xC3, 0xA9};
  // C3 opens a two-byte sequence, but 28 is not a continuation byte, so the pair is invalid UTF-8.
  const std::array<std::uint8_t, 2> bad{0xC3, 0x28};
  EXPECT_EQ(utf8String(ok), "h\xC3\xA9");
  EXPECT_EQ(utf8String(bad), std::nullopt);
  const std::array<std::uint8_t, 4> bytes{0x00, 0x0F, 0xA0, 0xFF};
  // Each byte gives two lowercase digits with its leading zero kept, so the text is twice as long
  // as the data.
  EXPECT_EQ(hexString(bytes), "000fa0ff");
  EXPECT_EQ(hexString({}), "");
}

}  // namespace
}  // namespace camclient::model
