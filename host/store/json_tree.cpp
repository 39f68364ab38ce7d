/*
 * Reads JSON text into a Boost.JSON tree and writes such a tree back as text, following
 * JavaScript's results for numbers, strings and key order. On the way in, tree_parser checks the
 * grammar itself and pushes finished values on a json::value_stack, which assembles the
 * containers. On the way out, append_js_json walks the tree and hands scalars to append_scalar.
 * Both directions keep a vector of open containers in place of recursion. They share one
 * convention: a lone surrogate lies in a string as three bytes starting with 0xED, made by the
 * parser from an escape and turned back into one by the writer.
 */
#include "store/json_tree.hpp"

// Boost.JSON is header-only here: its definitions are compiled in this one translation unit.
#include <algorithm>
#include <boost/json/src.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace host {

namespace json = boost::json;

namespace {

// JSON's four white space characters; std::isspace would also take vertical tab and form feed.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Takes both letter cases; hex4 relies on the negative result to refuse a character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends a code point (or a lone surrogate) as UTF-8 (WTF-8 for surrogates).
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives E2 82 AC. A lone surrogate takes this branch too: 0xD800 gives ED A0 80.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or the length of its
// maximal ill-formed prefix as a negative number: the bytes that one U+FFFD stands for, as the
// WHATWG decoder (TextDecoder) counts them.
int utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  int need;
  // The range allowed for the second byte, narrowed below for four lead bytes.
  unsigned char lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // A lower second byte would spell a code point under 0x800, which has a shorter form.
    if (b == 0xE0) lower = 0xA0;
    // ED A0 and up would be a surrogate. Raw surrogate bytes in the input are thus replaced, and
    // just an escape can put one in a string.
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lower = 0x90;
    // Anything higher would pass U+10FFFF.
    if (b == 0xF4) upper = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 to FF begins no sequence, so it is replaced alone.
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // For E2 82 41 the third byte fails at i = 2, so the result is -2: one U+FFFD stands for E2
    // 82, and 41 is read next as 'A'.
    if (p + i >= end || p[i] < lower || p[i] > upper) return -i;
    // The narrowed range holds for the second byte alone.
    lower = 0x80;
    upper = 0xBF;
  }
  return need + 1;
}

// Reads the text once, for one call of parse(). value() reads scalars and opens containers,
// parse() closes them; frames_ holds the containers still open while their finished children wait
// on stack_. The text must outlive the parser, which keeps pointers into it.
class tree_parser {
 public:
  tree_parser(std::string_view text, std::size_t max_depth)
      : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

  // Each turn of the loop starts just after a complete value. For [1,[2]]: value() opens the outer
  // array and pushes 1; after the comma it opens the inner one and pushes 2; then ']' closes the
  // inner with count 1 and the next ']' the outer with count 2. `out` is assigned only on success.
  bool parse(json::value& out) {
    // The value stack needs a reset before the first push of a document.
    stack_.reset();
    skip_space();
    if (!value()) return false;
    for (;;) {
      skip_space();
      if (frames_.empty()) {
        if (p_ != end_) return false;
        out = stack_.release();
        return true;
      }
      frame& f = frames_.back();
      // The value just finished belongs to the innermost open container, so it is counted before
      // the separator is looked at.
      ++f.count;
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        // After a comma a key or value must come: in "[1,]" value() meets the ']' and fails.
        skip_space();
        if (f.object && !key()) return false;
        // This may push a frame and move the vector's storage, so f is fetched afresh on the next
        // turn.
        if (!value()) return false;
        continue;
      }
      if (*p_ != (f.object ? '}' : ']')) return false;
      ++p_;
      // Takes the last f.count members or elements off the stack and puts one container in their
      // place, which the next turn counts for the parent.
      if (f.object)
        stack_.push_object(f.count);
      else
        stack_.push_array(f.count);
      frames_.pop_back();
    }
  }

 private:
  struct frame {
    bool object;
    std::size_t count;
  };

  void skip_space() {
    while (p_ != end_ && is_space(*p_)) ++p_;
  }

  // A key and its colon, white space skipped; the value follows.
  bool key() {
    if (p_ == end_ || *p_ != '"') return false;
    ++p_;
    std::string_view text;
    if (!string(text)) return false;
    // The stack copies the characters, so scratch_ may be reused for the next string.
    stack_.push_key(text);
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return true;
  }

  // One value; an opened container pushes a frame and reads its first key or element.
  bool value() {
    // Goes round once more for each non-empty container opened, so "[[[1" is read in one call.
    for (;;) {
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        // With a limit of 2, "[[1]]" passes and "[[[]]]" fails: an empty container counts as a
        // level although it gets no frame.
        if (frames_.size() == max_depth_) return false;
        ++p_;
        skip_space();
        const bool object = c == '{';
        // An empty container is pushed whole, without a frame: parse() counts a value before it
        // looks for the closing bracket, so a frame could not end with count 0.
        if (p_ != end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          if (object)
            stack_.push_object(0);
          else
            stack_.push_array(0);
          return true;
        }
        frames_.push_back({object, 0});
        if (object && !key()) return false;
        continue;  // the first member's value, or the first element
      }
      if (c == '"') {
        ++p_;
        std::string_view text;
        if (!string(text)) return false;
        stack_.push_string(text);
        return true;
      }
      if (c == '-' || (c >= '0' && c <= '9')) return number();
      if (literal("true")) {
        stack_.push_bool(true);
        return true;
      }
      if (literal("false")) {
        stack_.push_bool(false);
        return true;
      }
      if (literal("null")) {
        stack_.push_null();
        return true;
      }
      return false;
    }
  }

  // Compares just the word itself. In "truex" it matches, and parse() then refuses the 'x', where
  // it wants a comma, a closing bracket or the end.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // Walks the number by JSON's grammar first and converts it afterwards, because std::from_chars
  // alone would also take forms such as "01" or "1.".
  bool number() {
    const char* start = p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ != from;
    };
    if (*p_ == '-') ++p_;
    if (p_ == end_) return false;
    // A leading zero ends the integer part: of "01" the 1 is left over, and parse() refuses it.
    if (*p_ == '0')
      ++p_;
    else if (!digits())
      return false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    double x = 0;
    const auto [end, ec] = std::from_chars(start, p_, x);
    if (ec == std::errc::result_out_of_range) {
      // Beyond a double's range: JavaScript reads an infinity or a zero, with the sign.
      const std::string copy(start, p_);
      // strtod reads up to a terminating null, which the view need not have; hence the copy.
      x = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != p_) {
      return false;
    }
    // Integers are pushed as doubles as well, so 9007199254740993 becomes 9007199254740992, as in
    // JavaScript.
    stack_.push_double(x);
    return true;
  }

  // The text of a string whose opening quote has been read; p_ ends after the closing quote.
  // A string without escapes or bad bytes is given as a view of the input.
  bool string(std::string_view& text) {
    // Start of the stretch not yet copied. While copying, scratch_ followed by the bytes from run
    // to p_ is the text decoded so far. For a\nb, scratch_ gets "a", then the line feed, and run
    // moves to the b.
    const char* run = p_;
    bool copied = false;
    scratch_.clear();
    for (;;) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      // The grammar wants control characters escaped.
      if (c < 0x20) return false;
      if (c < 0x80 && c != '\\') {
        ++p_;
        continue;
      }
      if (c >= 0x80) {
        const int n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                    reinterpret_cast<const unsigned char*>(end_));
        if (n > 0) {
          p_ += n;
          continue;
        }
        scratch_.append(run, p_);
        scratch_ += replacement;
        // n is negative here. The skipped bytes cannot include the closing quote, since those
        // after the first passed as continuation bytes.
        p_ += -n;
        run = p_;
        copied = true;
        continue;
      }
      // An escape.
      scratch_.append(run, p_);
      copied = true;
      if (end_ - p_ < 2) return false;
      const char e = p_[1];
      p_ += 2;
      switch (e) {
        case '"':
          scratch_ += '"';
          break;
        case '\\':
          scratch_ += '\\';
          break;
        case '/':
          scratch_ += '/';
          break;
        case 'b':
          scratch_ += '\b';
          break;
        case 'f':
          scratch_ += '\f';
          break;
        case 'n':
          scratch_ += '\n';
          break;
        case 'r':
          scratch_ += '\r';
          break;
        case 't':
          scratch_ += '\t';
          break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* save = p_;
            p_ += 2;
            std::uint32_t low = 0;
            // Bad hex digits make the text invalid whether or not the two would pair, so there is
            // no need to go back.
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              append_code_point(scratch_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            p_ = save;  // not a pair: the high surrogate stands alone, the next escape is read anew
          }
          append_code_point(scratch_, unit);
          break;
        }
        default:
          return false;
      }
      run = p_;
    }
    if (copied) {
      scratch_.append(run, p_);
      // Good only until the next call clears scratch_; the callers push it at once.
      text = scratch_;
    } else {
      text = std::string_view(run, static_cast<std::size_t>(p_ - run));
    }
    ++p_;  // the closing quote
    return true;
  }

  // Moves p_ only when all four digits are good.
  bool hex4(std::uint32_t& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(p_[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<std::uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  const char* p_;
  const char* end_;
  std::size_t max_depth_;
  json::value_stack stack_;
  std::vector<frame> frames_;
  std::string scratch_;
};

// Bytes a JSON string cannot hold as they are, or that start a lone surrogate (0xED).
inline bool needs_care(unsigned char c) {
  // 0xED also leads ordinary characters, U+D000 to U+D7FF, so append_js_string looks at the second
  // byte before it escapes anything. Other bytes from 0x80 up are copied as they are.
  return c < 0x20 || c == '"' || c == '\\' || c == 0xED;
}

void append_hex4(std::string& out, unsigned v) {
  static constexpr char digits[] = "0123456789abcdef";
  out += "\\u";
  out += digits[(v >> 12) & 15];
  out += digits[(v >> 8) & 15];
  out += digits[(v >> 4) & 15];
  out += digits[v & 15];
}

// Copies stretches that need no escape in one go: run marks where the uncopied part begins, and is
// moved on after an escape is written.
void append_js_string(std::string_view s, std::string& out) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const auto* run = p;
  while (p != end) {
    const unsigned char c = *p;
    if (!needs_care(c)) {
      ++p;
      continue;
    }
    if (c == 0xED) {
      // ED A0..BF xx is a surrogate kept as WTF-8: JSON.stringify writes it as an escape.
      if (end - p >= 3 && p[1] >= 0xA0) {
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        append_hex4(out, 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
        p += 3;
        run = p;
      } else {
        ++p;
      }
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        append_hex4(out, c);
        break;
    }
    ++p;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
  out += '"';
}

// An array index in JavaScript's sense: the canonical decimal text of an integer below 2^32 - 1.
// Objects list such keys first, in ascending order.
bool array_index(std::string_view key, std::uint32_t& index) {
  // The largest index, 4294967294, has ten digits; the length limit also keeps v far from
  // overflow.
  if (key.empty() || key.size() > 10 || key[0] < '0' || key[0] > '9') return false;
  // "0" is an index, "01" an ordinary key.
  if (key.size() > 1 && key[0] == '0') return false;
  std::uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v >= 0xFFFFFFFFull) return false;
  index = static_cast<std::uint32_t>(v);
  return true;
}

// The members of an object in the order JavaScript enumerates them.
std::vector<const json::key_value_pair*> js_order(const json::object& o) {
  // Keys b, 10, a, 2 come out as 2, 10, b, a. The pointers lead into `o`, so the result holds only
  // while the object is unchanged.
  std::vector<std::pair<std::uint32_t, const json::key_value_pair*>> indexed;
  std::vector<const json::key_value_pair*> rest;
  for (const auto& kv : o) {
    std::uint32_t index = 0;
    if (array_index(kv.key(), index))
      indexed.emplace_back(index, &kv);
    else
      rest.push_back(&kv);
  }
  std::sort(indexed.begin(), indexed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const json::key_value_pair*> order;
  order.reserve(o.size());
  for (const auto& [i, kv] : indexed) order.push_back(kv);
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

// Lets append_js_json skip building an order for objects that have no such key.
bool has_index_key(const json::object& o) {
  for (const auto& kv : o) {
    const auto k = kv.key();
    if (!k.empty() && k[0] >= '0' && k[0] <= '9') {
      std::uint32_t index = 0;
      if (array_index(k, index)) return true;
    }
  }
  return false;
}

void append_scalar(const json::value& v, std::string& out) {
  switch (v.kind()) {
    case json::kind::null:
      out += "null";
      break;
    case json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      break;
    case json::kind::double_: {
      const double d = v.get_double();
      // An infinity, as read from 1e400, has no spelling in JSON.
      if (std::isfinite(d))
        append_js_number(d, out);
      else
        out += "null";
      break;
    }
    // tree_parser pushes doubles only; integer kinds can come from trees built in another way, and
    // are rounded to a double first, as JavaScript would hold them.
    case json::kind::int64:
      append_js_number(static_cast<double>(v.get_int64()), out);
      break;
    case json::kind::uint64:
      append_js_number(static_cast<double>(v.get_uint64()), out);
      break;
    case json::kind::string:
      append_js_string(v.get_string(), out);
      break;
    default:
      break;
  }
}

}  // namespace

bool parse_js_json(std::string_view text, json::value& out, std::size_t max_depth) {
  try {
    tree_parser parser(text, max_depth);
    return parser.parse(out);
  } catch (const std::bad_alloc&) {
    // Running out of memory is no verdict on the text, so it is passed on. This handler must stand
    // before the next, which would catch bad_alloc too.
    throw;
  } catch (const std::exception&) {
    // Boost.JSON refuses containers or strings beyond its own size limits.
    return false;
  }
}

void append_js_json(const json::value& root, std::string& out) {
  // Iterative, so that a document nested 10,000 deep needs no deep call stack.
  struct frame {
    // One of array and object is set, and tells the loop which kind of container it is in.
    const json::array* array = nullptr;
    const json::object* object = nullptr;
    std::vector<const json::key_value_pair*> order;  // only when the object has index keys
    // Children begun so far: the index of the next one in `array` or `order`, and the sign that a
    // comma is due.
    std::size_t next = 0;
    json::object::const_iterator it = nullptr;
  };
  std::vector<frame> stack;
  // Writes a scalar whole; for a container it writes the opening bracket and pushes a frame, and
  // the loop below writes the rest.
  auto open = [&](const json::value& v) {
    if (v.is_array()) {
      out += '[';
      frame f;
      f.array = &v.get_array();
      stack.push_back(std::move(f));
    } else if (v.is_object()) {
      out += '{';
      frame f;
      f.object = &v.get_object();
      if (has_index_key(*f.object)) f.order = js_order(*f.object);
      f.it = f.object->begin();
      stack.push_back(std::move(f));
    } else {
      append_scalar(v, out);
    }
  };
  open(root);
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.array) {
      if (f.next == f.array->size()) {
        out += ']';
        stack.pop_back();
        continue;
      }
      if (f.next++ != 0) out += ',';
      open((*f.array)[f.next - 1]);
      continue;
    }
    const json::key_value_pair* kv = nullptr;
    // An empty order means the object has no index keys, and its members are taken as stored.
    if (!f.order.empty()) {
      if (f.next < f.order.size()) kv = f.order[f.next];
    } else if (f.it != f.object->end()) {
      kv = &*f.it++;
    }
    if (!kv) {
      out += '}';
      stack.pop_back();
      continue;
    }
    if (f.next++ != 0) out += ',';
    append_js_string(kv->key(), out);
    out += ':';
    open(kv->value());  // may grow the stack: f is not used after this
  }
}

void append_js_number(double x, std::string& out) {
  // Without this, -0 would keep the minus sign that std::to_chars writes.
  if (x == 0) {
    out += '0';  // -0 too
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back the same. x must be
  // finite: an infinity or NaN has no 'e' for the code below to find.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // d[.ddd]e±xx: the shortest digits that read back as x, and the exponent.
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  char digits[32];
  std::size_t k = 0;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits[k++] = c;
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  const bool negative_exp = exp_text.front() == '-';
  // std::from_chars does not take a leading plus, so the sign is read separately.
  if (exp_text.front() == '+' || exp_text.front() == '-') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  if (negative_exp) exponent = -exponent;

  // ECMAScript Number::toString: n is where the decimal point falls after the k digits.
  const int n = exponent + 1;
  // For 1234.5 the text is 1.2345e+03: digits 12345, kk = 5 and n = 4.
  const int kk = static_cast<int>(k);
  // Integers up to 21 digits: 1e20 has n = 21 and becomes 1 with 20 zeros, while 1e21 has n = 22
  // and falls to the last branch.
  if (kk <= n && n <= 21) {
    out.append(digits, k);
    out.append(static_cast<std::size_t>(n - kk), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits + n, k - static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.000001 has n = -5: "0.", five zeros, then 1. At 1e-7, n is -6 and the last branch writes
    // 1e-7.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, k);
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, k - 1);
    }
    out += 'e';
    // JavaScript writes the plus sign too, but pads no exponent: to_chars' e-07 becomes e-7.
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(n - 1 >= 0 ? n - 1 : -(n - 1));
  }
}

}  // namespace host
