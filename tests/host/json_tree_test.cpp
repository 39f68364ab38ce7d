// The document tree reads JSON as JSON.parse does and writes it back as JSON.stringify does. The
// expected texts below are what node 20 gives for JSON.stringify(JSON.parse(text)).
#include "store/json_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

using namespace std::string_view_literals;

namespace {

struct round_trip {
  std::string_view text;
  std::string_view js;  // JSON.stringify(JSON.parse(text))
  const char* what;
};

const round_trip round_trips[] = {
    // Numbers: JavaScript holds a double and writes its shortest digits its own way.
    {"1.0", "1", "a fraction of zero"},
    {"1e2", "100", "an exponent that makes an integer"},
    {"1E+2", "100", "capital E with a sign"},
    {"-0", "0", "negative zero"},
    {"-0.0", "0", "negative zero with a fraction"},
    {"0.1", "0.1", "shortest digits"},
    {"0.30000000000000004", "0.30000000000000004", "all seventeen digits when needed"},
    {"2.675", "2.675", "a number that is not exact in binary"},
    {"-12.5e-3", "-0.0125", "a negative fraction"},
    {"0.000001", "0.000001", "the smallest fixed layout"},
    {"1e-7", "1e-7", "below it, the exponent layout"},
    {"123e-7", "0.0000123", "digits after leading zeros"},
    {"100000000000000000000", "100000000000000000000", "21 digits stay plain"},
    {"1e21", "1e+21", "22 digits take an exponent"},
    {"1.5e300", "1.5e+300", "a large exponent"},
    {"1.7976931348623157e308", "1.7976931348623157e+308", "the largest double"},
    {"5e-324", "5e-324", "the smallest subnormal"},
    {"1e400", "null", "beyond the largest double: infinity, written as null"},
    {"-1e400", "null", "negative infinity"},
    {"1e-400", "0", "below the smallest: zero"},
    {"-1e-400", "0", "negative zero by underflow"},
    {"9007199254740993", "9007199254740992", "an integer beyond 2^53 rounds"},
    {"12345678901234567890", "12345678901234567000", "a large integer keeps its rounded digits"},
    {"123456789012345678901234567890", "1.2345678901234568e+29", "and past 21 digits, an exponent"},
    // Strings: escapes read, JSON.stringify's own escapes written, other text as it is.
    {R"("\u0041\/")", R"("A/")", "needless escapes are dropped"},
    {R"("\u0008\b\f\n\r\t\"\\")", R"("\b\b\f\n\r\t\"\\")", "the short escapes"},
    {"\"\\u001f\\u007f\"", "\"\\u001f\x7f\"", "control bytes as \\u escapes, DEL as it is"},
    {R"("\u2028\u2029")", "\"\xe2\x80\xa8\xe2\x80\xa9\"",
     "line and paragraph separators as they are"},
    {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\"", "a surrogate pair is one character"},
    {R"("\ud800")", R"("\ud800")", "a lone high surrogate stays an escape"},
    {R"("\udc00x")", R"("\udc00x")", "a lone low surrogate too"},
    {R"("\ud83d\ud83d\ude00")", "\"\\ud83d\xf0\x9f\x98\x80\"",
     "a lone high surrogate before a pair"},
    {R"(["\uDBFF","\uDFFF"])", R"(["\udbff","\udfff"])", "in lower case, in separate strings"},
    {"\"\xe0\xa6\x9f\xe0\xa7\x8b\"", "\"\xe0\xa6\x9f\xe0\xa7\x8b\"", "Bengali text as it is"},
    // Bytes that are not UTF-8 read as TextDecoder reads them: U+FFFD for each maximal bad part.
    {"\"\xff\"", "\"\xef\xbf\xbd\"", "a byte that starts nothing"},
    {"\"\xe0\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "an overlong start, then a lone continuation"},
    {"\"\xf0\x9f\x98\"", "\"\xef\xbf\xbd\"", "a sequence cut short by the quote"},
    {"\"\xed\xa0\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
     "a surrogate written as UTF-8"},
    {"\"\xf4\x90\x80\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
     "beyond U+10FFFF"},
    {"\"a\xe2\x82\"", "\"a\xef\xbf\xbd\"", "a three-byte sequence cut short"},
    // Objects: the last of repeated keys wins in the first key's place; array-index keys first.
    {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", "a repeated key"},
    {R"({"b":1,"2":2,"1":3,"01":4,"4294967295":5,"4294967294":6})",
     R"({"1":3,"2":2,"4294967294":6,"b":1,"01":4,"4294967295":5})", "array-index keys first"},
    {" \n{ \"k\" : [ 1 , { } , [ ] , true , false , null ] }\r\n",
     R"({"k":[1,{},[],true,false,null]})", "white space dropped"},
    {R"({"a\u0000b":"\u0000"})", R"({"a\u0000b":"\u0000"})", "escapes in keys"},
};

TEST(JsonTree, ReadsAndWritesAsJavaScriptDoes) {
  for (const round_trip& c : round_trips) {
    boost::json::value v;
    ASSERT_TRUE(host::parse_js_json(c.text, v)) << c.what;
    EXPECT_EQ(host::js_json(v), c.js) << c.what;
    // What it writes reads back to the same text: a rewritten document is stable.
    boost::json::value again;
    ASSERT_TRUE(host::parse_js_json(host::js_json(v), again)) << c.what;
    EXPECT_EQ(host::js_json(again), c.js) << c.what << ", written twice";
  }
}

TEST(JsonTree, RefusesWhatJsonParseRefuses) {
  const std::string_view bad[] = {
      "",           " ",
      "{",          "[1,]",
      "{\"a\":1,}", "tru",
      "nul",        "01",
      "1.",         "-",
      ".5",         "+1",
      "1e",         "\xef\xbb\xbf{}",
      "{'a':1}",    "\"\t\"",
      "\"\\x\"",    "\"\\u12\"",
      "[1] 2",      "\"abc",
      "{\"a\" 1}",  "[\"\\ud800\\u12\"]",
      "\"\0\""sv,
  };
  for (const std::string_view text : bad) {
    boost::json::value v;
    EXPECT_FALSE(host::parse_js_json(text, v)) << text;
  }
}

TEST(JsonTree, NestingLimitWithoutDeepCalls) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  boost::json::value v;
  ASSERT_TRUE(host::parse_js_json(deep, v));
  EXPECT_EQ(host::js_json(v), deep);
  const std::string deeper = std::string(10001, '[') + std::string(10001, ']');
  EXPECT_FALSE(host::parse_js_json(deeper, v));
  EXPECT_FALSE(host::parse_js_json(std::string(1'000'000, '['), v));
}

TEST(JsonTree, NumbersAsJavaScriptWritesThem) {
  struct number_case {
    double x;
    std::string_view js;
  };
  const number_case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {4.5, "4.5"},
      {101500, "101500"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const number_case& c : cases) {
    std::string out;
    host::append_js_number(c.x, out);
    EXPECT_EQ(out, c.js);
  }
  // Integers Boost.JSON may hold are written as JavaScript would read them.
  EXPECT_EQ(host::js_json(boost::json::value(std::int64_t{9007199254740993})), "9007199254740992");
  EXPECT_EQ(host::js_json(boost::json::value(std::uint64_t{18446744073709551615u})),
            "18446744073709552000");
  EXPECT_EQ(host::js_json(boost::json::value(std::nan(""))), "null");
}

}  // namespace
