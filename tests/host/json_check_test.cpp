#include "store/json_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

struct grammar_case {
  std::string_view text;
  bool valid;
  const char* reason;
};

// Printable form of a case for failure messages: control and high bytes as \xNN.
std::string shown(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text.substr(0, 120)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  if (text.size() > 120) out += "...";
  return out;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

const grammar_case grammar_cases[] = {
    // Scalars at the top level.
    {"0", true, "zero"},
    {"-0", true, "negative zero"},
    {"7", true, "single digit"},
    {"-12.5e+3", true, "sign, fraction and signed exponent"},
    {"1E-2", true, "capital E"},
    {"0.0e0", true, "zero with fraction and exponent"},
    {"1e999999999999", true, "exponents are not range checked"},
    {"123456789012345678901234567890123", true, "integers are not range checked"},
    {"true", true, "true"},
    {"false", true, "false"},
    {"null", true, "null"},
    {R"("")", true, "empty string"},
    {" \t\r\n1 \t\r\n", true, "the four white space bytes around a value"},

    // Numbers outside the grammar.
    {"01", false, "leading zero"},
    {"-01", false, "leading zero after minus"},
    {"00", false, "two zeros"},
    {"-", false, "minus alone"},
    {"+1", false, "plus sign"},
    {".5", false, "no integer part"},
    {"1.", false, "fraction without digits"},
    {"1.e5", false, "fraction without digits before exponent"},
    {"1e", false, "exponent without digits"},
    {"1e+", false, "signed exponent without digits"},
    {"1e+-2", false, "two exponent signs"},
    {"- 1", false, "space after minus"},
    {"0x10", false, "hex number"},
    {"1_000", false, "digit separator"},
    {"Infinity", false, "Infinity"},
    {"-Infinity", false, "-Infinity"},
    {"NaN", false, "NaN"},
    {"[1.5.5]", false, "two fractions"},
    {"[-]", false, "minus alone in array"},
    {"[1e]", false, "empty exponent in array"},

    // Literals.
    {"tru", false, "truncated true"},
    {"nul", false, "truncated null"},
    {"fals", false, "truncated false"},
    {"True", false, "capitalised literal"},
    {"nulll", false, "literal with trailing letter"},
    {"[truefalse]", false, "literals without a comma"},
    {"[nan]", false, "nan"},

    // Strings.
    {R"("\"\\\/\b\f\n\r\t")", true, "every one-letter escape"},
    {R"("\u0041\u00e9\uABCD\uabcd")", true, "\\u with both cases of hex digits"},
    {R"("\uD800")", true, "lone high surrogate escape is grammatical"},
    {R"("\uDFAA\uD800")", true, "inverted surrogate escapes are grammatical"},
    {R"("\u0000")", true, "escaped NUL"},
    {"\"\xff\xfe\xc0\xaf\xed\xa0\x80\x80\"", true, "bytes inside strings are not checked as UTF-8"},
    {"\"\x7f\"", true, "DEL is not a control byte"},
    {"\"\xe0\xa6\xb0\xe0\xa6\xb9\xe0\xa6\xbf\xe0\xa6\xae\"", true, "Bengali UTF-8"},
    {R"("abc)", false, "unterminated string"},
    {R"("abc\")", false, "escaped closing quote leaves string open"},
    {R"("\)", false, "backslash at end of text"},
    {R"("\x41")", false, "unknown escape"},
    {R"("\a")", false, "unknown letter escape"},
    {R"("\U0041")", false, "capital U escape"},
    {R"("\u12")", false, "short \\u escape"},
    {R"("\u12")"
     "\"",
     false, "short \\u escape swallowing the quote"},
    {R"("\uG234")", false, "non-hex first digit in \\u escape"},
    {R"("\u12G4")", false, "non-hex third digit in \\u escape"},
    {R"("\u123g")", false, "non-hex fourth digit in \\u escape"},
    {R"("\u")", false, "\\u without digits"},
    {"\"\\\xc3\xa9\"", false, "backslash before a UTF-8 byte"},
    {"\"a\tb\"", false, "raw tab in string"},
    {"\"a\nb\"", false, "raw line feed in string"},
    {"\"\x01\"", false, "raw control byte in string"},
    {"\"\x1f\"", false, "raw 0x1f in string"},
    {"\"a\0b\""sv, false, "raw NUL in string"},
    {"'a'", false, "single quotes"},

    // Arrays and objects.
    {"[]", true, "empty array"},
    {"{}", true, "empty object"},
    {"[1,\"a\",true,false,null,{},[]]", true, "every kind of value in an array"},
    {R"({"a":1,"b":[1,{"c":null}],"d":{}})", true, "nested containers"},
    {R"({"a":1,"a":2})", true, "duplicate keys are grammatical"},
    {R"({"":0})", true, "empty key"},
    {" { \"a\" : [ 1 , 2 ] , \"b\" : { } } ", true, "white space around every token"},
    {"[\n\t1\r\n]", true, "white space of each kind inside an array"},
    {"{\n\t\"a\": \"x\",\n\t\"b\": [\"y\", \"z\\n\"],\n\t\"c\": {\"d\": \"\"}\r\n}", true,
     "indented strings with line breaks between them"},
    {"{\n\t\"a\": \"x\",\n\t\"b\": \"y\nz\"\n}", false,
     "raw line feed in a string after indented ones"},
    {"[1,]", false, "trailing comma in array"},
    {"[,1]", false, "leading comma in array"},
    {"[1,,2]", false, "double comma"},
    {"[1 2]", false, "missing comma"},
    {"[", false, "open array"},
    {"[1", false, "array without close"},
    {"[1,", false, "array ending after comma"},
    {"]", false, "close without open"},
    {"[}", false, "array closed as object"},
    {"{]", false, "object closed as array"},
    {R"({"a":1])", false, "object closed by bracket"},
    {"[{]}", false, "crossed closers"},
    {"[1]]", false, "extra closer"},
    {R"({"a"})", false, "key without value"},
    {R"({"a":})", false, "colon without value"},
    {R"({"a" 1})", false, "missing colon"},
    {R"({"a"::1})", false, "double colon"},
    {R"({"a":1,})", false, "trailing comma in object"},
    {R"({,"a":1})", false, "leading comma in object"},
    {"{,}", false, "comma alone in object"},
    {"{1:2}", false, "number as key"},
    {"{null:1}", false, "literal as key"},
    {R"({"a":1 "b":2})", false, "missing comma between members"},
    {R"({"a":1,"b"})", false, "second key without value"},
    {R"(["a":1])", false, "member in array"},
    {"{", false, "open object"},
    {R"({"a")", false, "object ending after key"},
    {R"({"a":)", false, "object ending after colon"},

    // The text as a whole.
    {"", false, "empty text"},
    {" \t\r\n", false, "only white space"},
    {"1 2", false, "two values"},
    {"[1][2]", false, "two arrays"},
    {"{}x", false, "trailing garbage"},
    {"[1]\0"sv, false, "trailing NUL"},
    {"\f1", false, "form feed is not white space"},
    {"\v1", false, "vertical tab is not white space"},
    {"\xc2\xa0"
     "1",
     false, "no-break space is not white space"},
    {"\xef\xbb\xbf{}", false, "UTF-8 byte-order mark"},
    {"[\0\"\0]\0"sv, false, "UTF-16 text"},
    {"/* c */ 1", false, "comments"},
};

TEST(JsonCheck, GrammarCases) {
  for (const grammar_case& c : grammar_cases) {
    EXPECT_EQ(host::is_valid_json(c.text), c.valid) << c.reason << ": " << shown(c.text);
  }
}

// Every case must keep its verdict when it stands as an array element or object value,
// since a value ending at the end of the text takes other paths than one followed by ']' or '}'.
TEST(JsonCheck, GrammarCasesInsideContainers) {
  for (const grammar_case& c : grammar_cases) {
    const std::string text(c.text);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;  // "[ ]" is valid
    EXPECT_EQ(host::is_valid_json(joined({"[", text, "]"})), c.valid) << c.reason << " in array";
    EXPECT_EQ(host::is_valid_json(joined({R"({"k":)", text, "}"})), c.valid)
        << c.reason << " in object";
    EXPECT_EQ(host::is_valid_json(joined({"[0,", text, ",0]"})), c.valid)
        << c.reason << " in mid array";
  }
}

// Strings are scanned in blocks of 64 bytes, the last bytes of the text from a copy, and long
// runs of plain bytes a block at a time: a byte that ends or breaks a string must be found at
// every offset, in short strings and in strings that span several blocks.
TEST(JsonCheck, StringBytesAtEveryOffset) {
  struct inserted {
    std::string_view bytes;
    bool valid;
  };
  const inserted insertions[] = {
      {"\\n", true},      {"\\u00e9", true}, {"\xff", true}, {"\x80\xbf", true},
      {"\x01", false},    {"\x1f", false},   {"\t", false},  {"\\q", false},
      {"\\u12x4", false}, {"\0"sv, false},   {" ", true},    {"\x7f", true},
      {"\\\\\\\"", true}, {"\\", false},     {"\\u", false}, {"!", true},
  };
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 160; ++length) lengths.push_back(length);
  for (const std::size_t length : {255, 256, 257, 700}) lengths.push_back(length);
  for (const std::size_t length : lengths) {
    const std::string filler(length, 'Z');  // neither a hex digit nor an escape letter
    EXPECT_TRUE(host::is_valid_json(joined({"\"", filler, "\""}))) << length;
    EXPECT_FALSE(host::is_valid_json(joined({"\"", filler}))) << length << " unterminated";
    for (std::size_t at = 0; at <= length; ++at) {
      for (const inserted& ins : insertions) {
        const std::string body = joined({std::string_view(filler).substr(0, at), ins.bytes,
                                         std::string_view(filler).substr(at)});
        const std::string alone = joined({"\"", body, "\""});
        const std::string in_array = joined({"[\"", body, "\",1]"});
        EXPECT_EQ(host::is_valid_json(alone), ins.valid) << shown(alone);
        EXPECT_EQ(host::is_valid_json(in_array), ins.valid) << shown(in_array);
      }
      // A quote inside the filler closes the string early; the rest is then garbage.
      const std::string early = joined({"\"", std::string_view(filler).substr(0, at), "\"",
                                        std::string_view(filler).substr(at), "\""});
      EXPECT_FALSE(host::is_valid_json(early)) << shown(early);
    }
  }
}

// The text fed in pieces that end at `cuts` (ascending), then finished.
bool stream_verdict(std::string_view text, std::initializer_list<std::size_t> cuts) {
  host::json_stream_check check;
  bool alive = true;
  for (const std::size_t cut : cuts) alive = check.feed(text.substr(0, cut)) && alive;
  const bool valid = check.finish(text);
  // Once a prefix is refused the whole text must be invalid, and the check stays refused.
  EXPECT_FALSE(!alive && valid) << shown(text);
  return valid;
}

// A text that arrives in pieces gets the verdict of the whole text, wherever the pieces end:
// inside a string, an escape, a number, a literal, white space, or between tokens.
void expect_same_in_pieces(std::string_view text, const std::string& what) {
  const bool whole = host::is_valid_json(text);
  const std::size_t n = text.size();
  const std::size_t step = n <= 300 ? 1 : n / 97 + 1;
  for (std::size_t a = 0; a <= n; a += step) {
    EXPECT_EQ(stream_verdict(text, {a}), whole) << what << " cut at " << a << ": " << shown(text);
    if (n <= 64) {
      for (std::size_t b = a; b <= n; ++b)
        EXPECT_EQ(stream_verdict(text, {a, b}), whole) << what << " cut at " << a << ", " << b;
    }
  }
  // Every byte alone, as a slow sender's bytes may come.
  if (n <= 4096) {
    host::json_stream_check check;
    for (std::size_t i = 0; i <= n; ++i) check.feed(text.substr(0, i));
    EXPECT_EQ(check.finish(text), whole) << what << " byte by byte";
  }
}

TEST(JsonStreamCheck, GrammarCasesInPieces) {
  for (const grammar_case& c : grammar_cases) {
    const std::string text(c.text);
    expect_same_in_pieces(text, c.reason);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    expect_same_in_pieces(joined({R"({"k":)", text, R"(,"z":[)", text, "]}"}), c.reason);
  }
}

TEST(JsonStreamCheck, LongStringsAndNumbersAcrossPieces) {
  const std::string filler(100'000, 'a');
  const std::string digits(20'000, '7');
  const std::string texts[] = {
      joined({R"({"photo":")", filler, R"(\u00e9\n",)", R"("n":-)", digits, ".5e+", digits, "}"}),
      joined({"[", digits, ",\"", filler, "\\\"\"]"}),
      joined({"\"", filler, "\\u12"}),  // cut short inside an escape
      joined({"-", digits, "e"}),       // an exponent without digits
  };
  for (const std::string& text : texts) expect_same_in_pieces(text, "long tokens");
}

std::string nested(std::size_t levels, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  text.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonCheck, NestingDepthLimit) {
  static_assert(host::json_max_depth == 10000);
  const std::size_t limit = host::json_max_depth;
  struct shape {
    const char* name;
    std::string_view open, inner, close;
  };
  const shape shapes[] = {
      {"arrays", "[", "", "]"},
      {"objects", R"({"k":)", "0", "}"},
      {"objects ending empty", R"({"k":)", "{}", "}"},
  };
  for (const shape& s : shapes) {
    const std::size_t extra = s.inner == "{}" ? 1 : 0;
    EXPECT_TRUE(host::is_valid_json(nested(limit - extra, s.open, s.inner, s.close))) << s.name;
    EXPECT_FALSE(host::is_valid_json(nested(limit + 1 - extra, s.open, s.inner, s.close)))
        << s.name;
  }
  // Mixed nesting: each step of these opens two levels, an array and an object.
  EXPECT_TRUE(host::is_valid_json(nested(limit / 2, R"([{"k":)", "1", "}]")));
  EXPECT_FALSE(host::is_valid_json(nested(limit / 2, R"([{"k":)", "[1]", "}]")));
  EXPECT_TRUE(host::is_valid_json(nested(limit / 2, R"({"k":[)", "", "]}")));
  EXPECT_FALSE(host::is_valid_json(nested(limit / 2, R"({"k":[)", "{}", "]}")));

  // Closing a container gives its level back: siblings may each go to the limit.
  const std::string deep_sibling = nested(limit - 1, "[", "", "]");
  EXPECT_TRUE(host::is_valid_json(joined({"[", deep_sibling, ",", deep_sibling, "]"})));
  EXPECT_FALSE(host::is_valid_json(joined({"[", deep_sibling, ",[", deep_sibling, "]]"})));
  const std::string deep_member = nested(limit - 1, R"({"k":)", "1", "}");
  EXPECT_TRUE(host::is_valid_json(joined({R"({"a":)", deep_member, R"(,"b":)", deep_member, "}"})));

  // The same limit holds for a text that arrives in pieces.
  const std::string deepest = nested(limit, "[", "", "]");
  EXPECT_TRUE(stream_verdict(deepest, {limit / 2, limit, limit + 3}));
  EXPECT_FALSE(stream_verdict(nested(limit + 1, "[", "", "]"), {limit / 2, limit + 1}));

  // Far past the limit, open or balanced: refused without running out of stack.
  EXPECT_FALSE(host::is_valid_json(std::string(1'000'000, '[')));
  EXPECT_FALSE(host::is_valid_json(nested(1'000'000, "[", "", "]")));
}

#ifndef PLASTIC_JSON_SUITE_DIR
#error "PLASTIC_JSON_SUITE_DIR must name the JSON test suite's test_parsing folder"
#endif

// The i_ files the grammar refuses: a byte-order mark or UTF-16 text. All other i_ files hold
// grammatical text whose numbers, surrogates or UTF-8 a parser may take or leave.
const std::set<std::string> refused_implementation_defined = {
    "i_string_UTF-16LE_with_BOM.json",
    "i_string_utf16BE_no_BOM.json",
    "i_string_utf16LE_no_BOM.json",
    "i_structure_UTF-8_BOM_empty_object.json",
};

TEST(JsonCheck, ParsingTestSuite) {
  namespace fs = std::filesystem;
  const fs::path folder{PLASTIC_JSON_SUITE_DIR};
  ASSERT_TRUE(fs::is_directory(folder)) << "missing test suite folder " << folder;

  std::size_t counts[3] = {};  // y_, n_, i_
  std::set<std::string> refused_seen;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    bool expected = false;
    if (name.starts_with("y_")) {
      expected = true;
      ++counts[0];
    } else if (name.starts_with("n_")) {
      expected = false;
      ++counts[1];
    } else if (name.starts_with("i_")) {
      expected = !refused_implementation_defined.contains(name);
      if (!expected) refused_seen.insert(name);
      ++counts[2];
    } else {
      ADD_FAILURE() << "unexpected file in the test suite: " << name;
      continue;
    }
    EXPECT_EQ(host::is_valid_json(text), expected) << name;
    expect_same_in_pieces(text, name);
  }
  EXPECT_GT(counts[0], 0u) << "no y_ files in " << folder;
  EXPECT_GT(counts[1], 0u) << "no n_ files in " << folder;
  EXPECT_GT(counts[2], 0u) << "no i_ files in " << folder;
  EXPECT_EQ(refused_seen, refused_implementation_defined) << "an expected i_ file is missing";
}

}  // namespace
