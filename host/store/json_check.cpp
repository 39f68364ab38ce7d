#include "store/json_check.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Both shipped builds are x86-64, where SSE2 is always present. PLASTIC_JSON_SCALAR forces the
// portable byte loop so that it can be tested and fuzzed on the same machine.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(PLASTIC_JSON_SCALAR)
#define PLASTIC_JSON_SSE2 1
#include <emmintrin.h>
#else
#define PLASTIC_JSON_SSE2 0
#endif

// The scanners below sit on the hot path of every token.
#if defined(__GNUC__)
#define PLASTIC_JSON_INLINE inline __attribute__((always_inline))
#else
#define PLASTIC_JSON_INLINE inline
#endif

namespace host {
namespace {

using byte_table = std::array<std::uint8_t, 256>;

template <typename Pred>
constexpr byte_table make_table(Pred pred) {
  byte_table table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(pred(c));
  return table;
}

// What the first byte of a number or literal says it is. Strings, objects and arrays are told
// apart before this table is asked.
enum scalar_kind : std::uint8_t {
  not_scalar,
  scalar_number,
  scalar_true,
  scalar_false,
  scalar_null,
  scalar_string,
};

constexpr byte_table scalar_kinds = make_table([](unsigned c) -> scalar_kind {
  if (c == '-' || (c >= '0' && c <= '9')) return scalar_number;
  if (c == 't') return scalar_true;
  if (c == 'f') return scalar_false;
  if (c == 'n') return scalar_null;
  return not_scalar;
});

constexpr byte_table white_space =
    make_table([](unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });

// The byte after a backslash: 1 for a one-letter escape, 2 for \u, 0 for anything else.
constexpr byte_table escape_kinds = make_table([](unsigned c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return 1;
    case 'u':
      return 2;
    default:
      return 0;
  }
});

constexpr byte_table hex_digit = make_table([](unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
});

inline unsigned char byte_at(const char* p) noexcept {
  return static_cast<unsigned char>(*p);
}

inline bool is_digit(const char* p) noexcept {
  return static_cast<unsigned>(byte_at(p) - '0') < 10;
}

inline const char* skip_white_space(const char* p, const char* end) noexcept {
  while (p != end && white_space[byte_at(p)]) ++p;
  return p;
}

// Compact documents have no white space between tokens; only bytes up to ' ' can start any.
inline const char* skip_white_space_fast(const char* p, const char* end) noexcept {
  if (p != end && byte_at(p) <= ' ') return skip_white_space(p, end);
  return p;
}

#if PLASTIC_JSON_SSE2
inline std::uint64_t movemask64(__m128i a, __m128i b, __m128i c, __m128i d) noexcept {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

// '"', '\\' and control bytes. x ^ 0x02 maps the control bytes onto themselves and '"' (0x22)
// onto 0x20, and nothing else into 0x00..0x20, so one unsigned "<= 0x20" test finds both.
inline __m128i special_bytes(__m128i v) noexcept {
  const __m128i flipped = _mm_xor_si128(v, _mm_set1_epi8(0x02));
  const __m128i low =
      _mm_cmpeq_epi8(_mm_max_epu8(flipped, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x20));
  return _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}

// Bytes other than '0'..'9'. Signed compares: bytes from 0x80 up are negative, below '0'.
inline __m128i non_digits(__m128i v) noexcept {
  return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('0')), _mm_cmpgt_epi8(v, _mm_set1_epi8('9')));
}

template <__m128i (*Test)(__m128i)>
PLASTIC_JSON_INLINE std::uint64_t mask16(const char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(Test(v)));
}

template <__m128i (*Test)(__m128i)>
PLASTIC_JSON_INLINE std::uint64_t mask64(const char* p) noexcept {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  return movemask64(Test(_mm_loadu_si128(q)), Test(_mm_loadu_si128(q + 1)),
                    Test(_mm_loadu_si128(q + 2)), Test(_mm_loadu_si128(q + 3)));
}

template <__m128i (*Test)(__m128i)>
PLASTIC_JSON_INLINE bool none64(const char* p) noexcept {
  const __m128i* q = reinterpret_cast<const __m128i*>(p);
  const __m128i any =
      _mm_or_si128(_mm_or_si128(Test(_mm_loadu_si128(q)), Test(_mm_loadu_si128(q + 1))),
                   _mm_or_si128(Test(_mm_loadu_si128(q + 2)), Test(_mm_loadu_si128(q + 3))));
  return _mm_movemask_epi8(any) == 0;
}

// The mask of the last n (< Width) bytes of the text, read from a copy so that no load reaches
// past its end.
template <std::uint64_t (*Mask)(const char*), std::size_t Width>
std::uint64_t tail_mask(const char* p, std::size_t n) noexcept {
  alignas(16) char tail[Width] = {};
  std::memcpy(tail, p, n);
  return Mask(tail) & ((std::uint64_t{1} << n) - 1);
}

// Finds the bytes that end a run of plain string bytes: '"', '\\' and control bytes. It keeps
// the bits of a 64-byte block, and consumes them in order: the next string's opening quote and
// then its end are the next two bits, dropped and counted with bit tricks. So the end of one
// string does not hang on the scan of the structure before it, and each string costs a few
// instructions instead of new loads. Blocks without such bytes (pictures as data URLs run for
// thousands of them) are passed over with a cheaper test.
class special_finder {
 public:
  explicit special_finder(const char* begin) noexcept : base_(begin) {}

  // The first special byte at or after p, or end. p never goes back from one call to the next,
  // and the caller moves past the byte found before it asks again.
  PLASTIC_JSON_INLINE const char* find(const char* p, const char* end) noexcept {
    for (;;) {
      const auto offset = static_cast<std::size_t>(p - base_);
      if (offset < covered_) {
        // Drop the bits of bytes before p: usually one, the quote that opened this string.
        std::uint64_t bits = mask_;
        if (bits != 0 && static_cast<std::size_t>(std::countr_zero(bits)) < offset) {
          bits &= bits - 1;
          if (bits != 0 && static_cast<std::size_t>(std::countr_zero(bits)) < offset) {
            bits &= ~std::uint64_t{0} << offset;
          }
        }
        mask_ = bits & (bits - 1);  // the byte found is passed when the caller asks again
        if (bits != 0) return base_ + std::countr_zero(bits);
        p = base_ + covered_;
      } else if (covered_ == 64 && offset < 128 && end - base_ >= 128) {
        // p is in the next block: take that one, so that the base does not hang on p.
        base_ += 64;
        mask_ = mask64<special_bytes>(base_);
        continue;
      }
      if (p == end) return end;
      p = fill(p, end);
    }
  }

 private:
  // Describes the block at p, or a later one when the blocks between hold no special byte;
  // returns the new base.
  PLASTIC_JSON_INLINE const char* fill(const char* p, const char* end) noexcept {
    if (end - p >= 64) {
      mask_ = mask64<special_bytes>(p);
      if (mask_ == 0) {
        do p += 64;
        while (end - p >= 64 && none64<special_bytes>(p));
        if (end - p >= 64) mask_ = mask64<special_bytes>(p);
      }
    }
    base_ = p;
    if (end - p >= 64) {
      covered_ = 64;
    } else {
      covered_ = static_cast<std::size_t>(end - p);
      mask_ = tail_mask<mask64<special_bytes>, 64>(p, covered_);
    }
    return p;
  }

  const char* base_;
  std::uint64_t mask_ = 0;   // special bytes from base_ not yet passed
  std::size_t covered_ = 0;  // bytes from base_ that mask_ describes
};

// Finds the end of a run of digits, keeping the bits of a 16-byte block: numbers are short, and
// one shift and count replace a branch per digit.
class non_digit_finder {
 public:
  explicit non_digit_finder(const char* begin) noexcept : base_(begin) {}

  // The first byte at or after p that is not a digit, or end. p never goes back.
  PLASTIC_JSON_INLINE const char* find(const char* p, const char* end) noexcept {
    for (;;) {
      const auto offset = static_cast<std::size_t>(p - base_);
      if (offset < covered_) {
        const std::uint64_t bits = mask_ >> offset;
        if (bits != 0) return p + std::countr_zero(bits);
        p = base_ + covered_;
      }
      if (p == end) return end;
      base_ = p;
      if (end - p >= 16) {
        mask_ = mask16<non_digits>(p);
        covered_ = 16;
      } else {
        covered_ = static_cast<std::size_t>(end - p);
        mask_ = tail_mask<mask16<non_digits>, 16>(p, covered_);
      }
    }
  }

 private:
  const char* base_;
  std::uint64_t mask_ = 0;
  std::size_t covered_ = 0;  // bytes from base_ that mask_ describes
};
#else
// The portable path: one byte at a time.
template <bool (*Passes)(unsigned char)>
class byte_finder {
 public:
  explicit byte_finder(const char*) noexcept {}
  const char* find(const char* p, const char* end) const noexcept {
    while (p != end && !Passes(byte_at(p))) ++p;
    return p;
  }
};

// Bytes that may not stand in a string as they are: the quote, the backslash and control bytes.
// Bytes from 0x80 up are taken without any UTF-8 check.
inline bool is_special_byte(unsigned char c) noexcept {
  return c < 0x20 || c == '"' || c == '\\';
}
inline bool is_non_digit(unsigned char c) noexcept {
  return c < '0' || c > '9';
}

using special_finder = byte_finder<is_special_byte>;
using non_digit_finder = byte_finder<is_non_digit>;
#endif

// What a scanner returns when the text ends inside its token, so that more bytes may complete it.
// A distinct address that is never a position in any text.
const char truncated_mark = 0;
PLASTIC_JSON_INLINE const char* truncated() noexcept {
  return &truncated_mark;
}

// p is just past the opening quote, or inside the string at a point where no escape is open;
// returns the position just past the closing quote, null for a string that cannot be valid, or
// truncated() with `stop` at the point to go on from once more bytes are there.
PLASTIC_JSON_INLINE const char* scan_string(const char* p, const char* end,
                                            special_finder& specials, const char*& stop) noexcept {
  for (;;) {
    p = specials.find(p, end);
    if (p == end) {
      stop = end;
      return truncated();
    }
    if (*p == '"') return p + 1;
    if (*p != '\\') return nullptr;  // a control byte
    const char* escape = p++;
    if (p == end) {
      stop = escape;
      return truncated();
    }
    switch (escape_kinds[byte_at(p)]) {
      case 1:
        ++p;
        break;
      case 2:
        if (end - p >= 5) {
          if (!(hex_digit[byte_at(p + 1)] & hex_digit[byte_at(p + 2)] & hex_digit[byte_at(p + 3)] &
                hex_digit[byte_at(p + 4)])) {
            return nullptr;
          }
          p += 5;
          break;
        }
        for (const char* h = p + 1; h != end; ++h)
          if (!hex_digit[byte_at(h)]) return nullptr;
        stop = escape;
        return truncated();
      default:
        return nullptr;
    }
  }
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? starting at p; returns its end, or null.
// What may follow the number is left to the caller.
PLASTIC_JSON_INLINE const char* scan_number(const char* p, const char* end,
                                            non_digit_finder& non_digits) noexcept {
  if (*p == '-' && ++p == end) return nullptr;
  if (*p == '0') {
    ++p;
  } else if (is_digit(p)) {
    p = non_digits.find(p + 1, end);
  } else {
    return nullptr;
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !is_digit(p)) return nullptr;
    p = non_digits.find(p + 1, end);
  }
  if (p != end && (byte_at(p) | 0x20) == 'e') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(p)) return nullptr;
    p = non_digits.find(p + 1, end);
  }
  return p;
}

// Where a number stands after the bytes read so far, for a number that the text's end cuts.
enum number_state : std::uint8_t {
  number_start,
  number_minus,
  number_zero,  // accepting
  number_int,   // accepting
  number_dot,
  number_frac,  // accepting
  number_e,
  number_esign,
  number_exp,  // accepting
};

inline bool accepting(std::uint8_t s) noexcept {
  return s == number_zero || s == number_int || s == number_frac || s == number_exp;
}

// Goes on reading a number byte by byte from `state`; returns the first byte after it, end with
// `state` updated when the text ends first, or null when the bytes cannot make a number. Only the
// one number that straddles the end of the bytes received so far goes this slow way.
const char* continue_number(const char* p, const char* end, std::uint8_t& state) noexcept {
  for (; p != end; ++p) {
    const char c = *p;
    const bool digit = c >= '0' && c <= '9';
    const bool e = (byte_at(p) | 0x20) == 'e';
    switch (state) {
      case number_start:
        if (c == '-')
          state = number_minus;
        else if (c == '0')
          state = number_zero;
        else if (digit)
          state = number_int;
        else
          return nullptr;
        break;
      case number_minus:
        if (c == '0')
          state = number_zero;
        else if (digit)
          state = number_int;
        else
          return nullptr;
        break;
      case number_zero:
      case number_int:
        if (digit && state == number_int) break;
        if (c == '.')
          state = number_dot;
        else if (e)
          state = number_e;
        else
          return p;
        break;
      case number_dot:
        if (!digit) return nullptr;
        state = number_frac;
        break;
      case number_frac:
        if (digit) break;
        if (e)
          state = number_e;
        else
          return p;
        break;
      case number_e:
        if (c == '+' || c == '-')
          state = number_esign;
        else if (digit)
          state = number_exp;
        else
          return nullptr;
        break;
      case number_esign:
        if (!digit) return nullptr;
        state = number_exp;
        break;
      default:  // number_exp
        if (!digit) return p;
        break;
    }
  }
  return end;
}

template <std::size_t N>
inline bool starts_with(const char* p, const char* end, const char (&word)[N]) noexcept {
  return static_cast<std::size_t>(end - p) >= N - 1 && std::memcmp(p, word, N - 1) == 0;
}

// Whether the bytes from p to the end could be the start of true, false or null.
bool literal_prefix(const char* p, const char* end) noexcept {
  const std::string_view have(p, static_cast<std::size_t>(end - p));
  for (const std::string_view word :
       {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    if (have.size() < word.size() && word.substr(0, have.size()) == have) return true;
  }
  return false;
}

struct finders {
  special_finder specials;
  non_digit_finder non_digits;
};

enum class token : std::uint8_t { string, number, literal };

// A string, number, true, false or null starting at p (not at the end); returns its end, null
// when it is invalid, or truncated() when the bytes so far end inside it (`cut` says which kind;
// for a string `stop` is where to go on). A number that ends where the text ends counts as cut
// unless the text is `final`.
template <bool Final>
PLASTIC_JSON_INLINE const char* scan_scalar(const char* p, const char* end, finders& find,
                                            const char*& stop, token& cut) noexcept {
  const char* q;
  switch (*p == '"' ? std::uint8_t{scalar_string} : scalar_kinds[byte_at(p)]) {
    case scalar_string:
      q = scan_string(p + 1, end, find.specials, stop);
      cut = token::string;
      return q;
    case scalar_number:
      q = scan_number(p, end, find.non_digits);
      if (Final || (q != nullptr && q != end)) return q;
      cut = token::number;
      return truncated();
    case scalar_true:
      q = starts_with(p, end, "true") ? p + 4 : nullptr;
      break;
    case scalar_false:
      q = starts_with(p, end, "false") ? p + 5 : nullptr;
      break;
    case scalar_null:
      q = starts_with(p, end, "null") ? p + 4 : nullptr;
      break;
    default:
      return nullptr;
  }
  if (!Final && q == nullptr && literal_prefix(p, end)) {
    cut = token::literal;
    return truncated();
  }
  return q;
}

}  // namespace

// Where the check stands between two pieces of a text: the open containers, the point to go on
// from, and the token in progress when the text so far ends inside one.
struct json_stream_check::machine {
  enum class resume : std::uint8_t {
    top,           // before the document's value
    top_after,     // after it: only white space may follow
    object_first,  // after '{'
    object_key,    // after ',' in an object
    object_colon,  // after a key
    object_value,  // after ':'
    object_next,   // after a member's value
    array_first,   // after '['
    array_value,   // after ',' in an array
    array_next,    // after an element
    string,        // inside a string; `after` says where its end leads
    number,        // inside a number; likewise
  };
  enum class outcome { invalid, more, valid };

  // The open containers, innermost last: 1 for an object, 0 for an array. Only entries below
  // `depth` are ever read, so the array needs no clearing.
  std::uint8_t open[json_max_depth];
  std::size_t depth = 0;
  std::size_t pos = 0;  // offset in the text to go on from
  resume at = resume::top;
  resume after = resume::top_after;
  std::uint8_t number = number_start;
  bool failed = false;

  // Checks text[pos, size). `Final`: no more bytes will come.
  template <bool Final>
  outcome run(const char* begin, const char* end) noexcept;
};

using resume = json_stream_check::machine::resume;
using outcome = json_stream_check::machine::outcome;

template <bool Final>
outcome json_stream_check::machine::run(const char* const begin, const char* const end) noexcept {
  constexpr bool final = Final;
  const char* p = begin + pos;
  finders find{special_finder(p), non_digit_finder(p)};
  const char* q = nullptr;
  const char* stop = nullptr;
  resume then = resume::top_after;  // where the scalar being read leads
  token kind = token::string;
  std::size_t d = depth;

  // The bytes so far end here: go on from `label` at `where` with the next piece. With no more to
  // come, the text is cut short: invalid.
#define PLASTIC_SUSPEND(label, where)              \
  do {                                             \
    if constexpr (final) return outcome::invalid;  \
    at = (label);                                  \
    pos = static_cast<std::size_t>((where)-begin); \
    depth = d;                                     \
    return outcome::more;                          \
  } while (0)

  switch (at) {
    case resume::top:
      goto top;
    case resume::top_after:
      goto top_after;
    case resume::object_first:
      goto object_first;
    case resume::object_key:
      goto object_key;
    case resume::object_colon:
      goto object_colon;
    case resume::object_value:
      goto object_value;
    case resume::object_next:
      goto object_next;
    case resume::array_first:
      goto array_first;
    case resume::array_value:
      goto array_value;
    case resume::array_next:
      goto array_next;
    case resume::string:
      then = after;
      goto in_string;
    case resume::number:
      then = after;
      goto in_number;
  }

  // Each label knows whether it sits in an array or an object, so the only look at `open` is on
  // closing a container. p is always at the next byte to read.
top:
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::top, p);
  if (*p == '{') goto open_object;
  if (*p == '[') goto open_array;
  q = scan_scalar<Final>(p, end, find, stop, kind);
  if (q == nullptr) return outcome::invalid;
  if (q == truncated()) {
    then = resume::top_after;
    goto cut_short;
  }
  p = q;
  goto top_after;

top_after:
  p = skip_white_space(p, end);
  if (p != end) return outcome::invalid;
  if (final) return outcome::valid;
  at = resume::top_after;
  pos = static_cast<std::size_t>(p - begin);
  depth = d;
  return outcome::more;

open_object:
  if (d == json_max_depth) return outcome::invalid;
  open[d++] = 1;
  ++p;
object_first:
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::object_first, p);
  if (*p != '}') goto object_key_here;
  ++p;
  goto close;

object_key:  // after ','
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::object_key, p);
object_key_here:  // at the key, not at the end
  if (*p != '"') return outcome::invalid;
  q = scan_string(p + 1, end, find.specials, stop);
  if (q == nullptr) return outcome::invalid;
  if (q == truncated()) {
    after = resume::object_colon;
    PLASTIC_SUSPEND(resume::string, stop);
  }
  p = q;
object_colon:
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::object_colon, p);
  if (*p != ':') return outcome::invalid;
  ++p;
object_value:
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::object_value, p);
  if (*p == '{') goto open_object;
  if (*p == '[') goto open_array;
  q = scan_scalar<Final>(p, end, find, stop, kind);
  if (q == nullptr) return outcome::invalid;
  if (q == truncated()) {
    then = resume::object_next;
    goto cut_short;
  }
  p = q;
  goto object_next;

object_next:  // after a member's value
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::object_next, p);
  if (*p == ',') {
    ++p;
    goto object_key;
  }
  if (*p != '}') return outcome::invalid;
  ++p;
  goto close;

open_array:
  if (d == json_max_depth) return outcome::invalid;
  open[d++] = 0;
  ++p;
array_first:
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::array_first, p);
  if (*p != ']') goto array_value_here;
  ++p;
  goto close;

array_value:  // after ','
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::array_value, p);
array_value_here:  // at the element, not at the end
  if (*p == '{') goto open_object;
  if (*p == '[') goto open_array;
  q = scan_scalar<Final>(p, end, find, stop, kind);
  if (q == nullptr) return outcome::invalid;
  if (q == truncated()) {
    then = resume::array_next;
    goto cut_short;
  }
  p = q;
  goto array_next;

array_next:  // after an element
  p = skip_white_space_fast(p, end);
  if (p == end) PLASTIC_SUSPEND(resume::array_next, p);
  if (*p == ',') {
    ++p;
    goto array_value;
  }
  if (*p != ']') return outcome::invalid;
  ++p;

close:  // just past the '}' or ']' of the innermost container
  if (--d == 0) goto top_after;
  if (open[d - 1] != 0) goto object_next;
  goto array_next;

cut_short:  // the bytes so far end inside the scalar at p; `then` is where its end leads
  if (final) return outcome::invalid;
  switch (kind) {
    case token::string:
      after = then;
      PLASTIC_SUSPEND(resume::string, stop);
    case token::number:
      // Read on byte by byte from the number's start.
      number = number_start;
      goto in_number;
    default: {
      // Read the literal again from its start once more bytes are there.
      const resume value_label = then == resume::object_next  ? resume::object_value
                                 : then == resume::array_next ? resume::array_value
                                                              : resume::top;
      PLASTIC_SUSPEND(value_label, p);
    }
  }

in_string:
  q = scan_string(p, end, find.specials, stop);
  if (q == nullptr) return outcome::invalid;
  if (q == truncated()) {
    after = then;
    PLASTIC_SUSPEND(resume::string, stop);
  }
  p = q;
  goto scalar_done;

in_number:
  q = continue_number(p, end, number);
  if (q == nullptr) return outcome::invalid;
  if (q == end) {
    if (final) {
      if (!accepting(number)) return outcome::invalid;
    } else {
      after = then;
      PLASTIC_SUSPEND(resume::number, end);
    }
  }
  p = q;

scalar_done:
  switch (then) {
    case resume::object_colon:
      goto object_colon;
    case resume::object_next:
      goto object_next;
    case resume::array_next:
      goto array_next;
    default:
      goto top_after;
  }
#undef PLASTIC_SUSPEND
}

json_stream_check::json_stream_check() : machine_(std::make_unique<machine>()) {}
json_stream_check::~json_stream_check() = default;

bool json_stream_check::feed(std::string_view text) noexcept {
  if (machine_->failed) return false;
  if (machine_->run<false>(text.data(), text.data() + text.size()) == outcome::invalid)
    machine_->failed = true;
  return !machine_->failed;
}

bool json_stream_check::finish(std::string_view text) noexcept {
  if (machine_->failed) return false;
  const bool valid = machine_->run<true>(text.data(), text.data() + text.size()) == outcome::valid;
  machine_->failed = !valid;
  return valid;
}

std::size_t json_stream_check::needed_from() const noexcept {
  return machine_->pos;
}

void json_stream_check::forget(std::size_t n) noexcept {
  machine_->pos -= std::min(n, machine_->pos);
}

bool is_valid_json(std::string_view text) noexcept {
  json_stream_check::machine m;
  return m.run<true>(text.data(), text.data() + text.size()) == outcome::valid;
}

}  // namespace host
