// Throughput of the JSON syntax check on generated state documents, beside RapidJSON's SAX reader
// and simdjson's DOM parser on the same bytes. Two documents: the usual one, whose bulk is
// pictures stored as base64 data URLs, and the same records without pictures, where the
// structure dominates.

#include <benchmark/benchmark.h>

#include "store/json_check.hpp"

// RapidJSON's fastest mode that needs no more than the x86-64 baseline, as the validator.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2) && !defined(RAPIDJSON_SSE42)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace {

// splitmix64: the same document on every run and every machine.
class random_source {
 public:
  // Adding an odd constant steps the state through all 2^64 values before any repeats; the shifts
  // and multiplications then scramble it. Each call moves the state by one step, so an extra draw
  // anywhere changes every value drawn after it.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n is a divisor and must not be zero.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  // Each document_writer starts its own source from this seed. picture() draws only when pictures
  // are on, so the two documents have the same layout and record counts, but their drawn values
  // part after the first picture.
  std::uint64_t state_ = 20260924;
};

constexpr const char* bengali_first_names[] = {"রহিম",    "করিম",  "সালমা", "নাসরিন", "আব্দুল",
                                               "ফারহানা", "জামাল", "রফিক",  "শাহানা", "মোস্তফা"};
constexpr const char* bengali_last_names[] = {"উদ্দিন", "হোসেন", "আক্তার", "খাতুন",
                                              "ইসলাম", "চৌধুরী", "মিয়া",  "বেগম"};
constexpr const char* product_names[] = {"বালতি ১০ লিটার", "মগ",          "চেয়ার (লাল)", "টুল",
                                         "জগ ২ লিটার",     "পানির ট্যাংক", "ঝুড়ি",         "প্লেট"};
constexpr const char* materials[] = {"পিপি দানা", "এইচডিপিই দানা", "রং (মাস্টারব্যাচ)",
                                     "এলডিপিই দানা"};
constexpr const char* expense_kinds[] = {"বিদ্যুৎ বিল", "গাড়ি ভাড়া", "মেরামত",
                                         "চা-নাস্তা",  "অফিস খরচ",  "গ্যাস বিল"};
// Entries go into the JSON as they stand, so the escapes are spelled for JSON: \\\" here is \" in
// the document. pick() gives each entry the same chance, so the three empty ones leave a note
// empty three times in eight.
constexpr const char* notes[] = {"",
                                 "",
                                 "",
                                 "বাকি পরে দেবে",
                                 "জরুরি ডেলিভারি",
                                 "দুই কিস্তিতে \\\"নগদ\\\" দেবে",
                                 "প্রথম লাইন\\nদ্বিতীয় লাইন",
                                 "ok"};
constexpr const char* pay_methods[] = {"নগদ", "বিকাশ", "নগদ (মোবাইল)", "ব্যাংক"};

// Builds one document by appending to out_. The helpers that return strings give finished JSON
// values, and field() decides on commas from the last character written, so nothing has to track
// whether a field is the first of its object.
class document_writer {
 public:
  explicit document_writer(bool with_pictures) : with_pictures_(with_pictures) {
    // Room for 24 MiB up front, so that appending does not keep moving a growing text.
    out_.reserve(24u << 20);
  }

  // Can be called once per writer: the text is moved out at the end.
  std::string build() {
    out_ += R"({"version":3,"settings":{"company":"টোভিন প্লাস্টিক","currency":"BDT",)";
    out_ += R"("vatRate":7.5,"logo":)";
    // picture() writes its own quotes, so it follows straight after the colon.
    picture("image/png", 150'000);
    out_ += R"(,"invoicePrefix":"INV","lowStockAlert":true},)";

    array("products", 60, [this] {
      // A braced list is evaluated from left to right, so the random draws happen in the order of
      // the fields.
      fields({{"id", id('P')}, {"name", text(rng_.pick(product_names))}});
      field("price", money(40, 2500));
      field("stock", int_text(5000));
      field("unit", text("পিস"));
      // Text appended by hand brings its own comma, so it must come after at least one field of
      // the record.
      out_ += R"(,"photo":)";
      picture("image/jpeg", 120'000);
    });
    array("customers", 900, [this] {
      fields({{"id", id('C')},
              {"name", name()},
              {"phone", phone()},
              {"address", text("মিরপুর, ঢাকা")}});
      field("openingDue", money(0, 50'000));
    });
    array("suppliers", 200, [this] {
      fields({{"id", id('U')}, {"name", name()}, {"phone", phone()}});
      field("openingDue", money(0, 90'000));
    });
    array("materials", 40, [this] {
      fields({{"id", id('M')}, {"name", text(rng_.pick(materials))}, {"unit", text("কেজি")}});
      field("stock", money(0, 20'000));
      field("averageCost", money(80, 220));
    });
    // The ids that refer to other records are drawn afresh and need not match any supplier or
    // material. Only the syntax matters to the parsers measured here.
    array("purchases", 7000, [this] {
      fields({{"id", id('B')}, {"date", date()}, {"supplierId", id('U')}, {"materialId", id('M')}});
      field("quantity", money(10, 2000));
      field("rate", money(80, 220));
      field("paid", money(0, 100'000));
      field("note", text(rng_.pick(notes)));
    });
    array("production", 11000, [this] {
      fields({{"id", id('R')}, {"date", date()}, {"productId", id('P')}});
      field("quantity", int_text(800));
      out_ += R"(,"materialsUsed":[)";
      // n is drawn once, before the loop: below(3) gives 0 to 2, so a record has one to three
      // materials.
      for (int i = 0, n = 1 + static_cast<int>(rng_.below(3)); i < n; ++i) {
        if (i) out_ += ',';
        out_ += '{';
        // The '{' just written tells field() to leave out the comma, in a nested object as in a
        // record.
        fields({{"materialId", id('M')}});
        field("kg", money(1, 300));
        out_ += '}';
      }
      out_ += ']';
      field("shift", text(rng_.below(2) ? "দিন" : "রাত"));
      out_ += R"(,"checked":)";
      out_ += rng_.below(2) ? "true" : "false";
    });
    array("sales", 17000, [this] {
      fields({{"id", id('S')}, {"date", date()}, {"customerId", id('C')}});
      out_ += R"(,"items":[)";
      for (int i = 0, n = 1 + static_cast<int>(rng_.below(4)); i < n; ++i) {
        if (i) out_ += ',';
        out_ += '{';
        fields({{"productId", id('P')}});
        field("quantity", int_text(200));
        field("rate", money(40, 2500));
        out_ += '}';
      }
      out_ += ']';
      field("discount", money(0, 500));
      field("paid", money(0, 60'000));
      field("note", text(rng_.pick(notes)));
      out_ += R"(,"returnedOn":null)";
    });
    array("payments", 9000, [this] {
      fields({{"id", id('Y')},
              {"date", date()},
              {"customerId", id('C')},
              {"method", text(rng_.pick(pay_methods))}});
      field("amount", money(100, 80'000));
      field("note", text(rng_.pick(notes)));
    });
    array("supplierPayments", 3000, [this] {
      fields({{"id", id('Z')},
              {"date", date()},
              {"supplierId", id('U')},
              {"method", text(rng_.pick(pay_methods))}});
      field("amount", money(100, 150'000));
    });
    array("expenses", 6000, [this] {
      fields({{"id", id('E')}, {"date", date()}, {"category", text(rng_.pick(expense_kinds))}});
      field("amount", money(20, 30'000));
      field("note", text(rng_.pick(notes)));
    });
    array("employees", 60, [this] {
      fields({{"id", id('W')}, {"name", name()}, {"phone", phone()}, {"joined", date()}});
      field("monthlySalary", int_text(40'000));
      out_ += R"(,"active":true)";
    });
    array("salaries", 2200, [this] {
      fields({{"id", id('L')}, {"employeeId", id('W')}, {"month", month()}, {"paidOn", date()}});
      field("amount", money(8'000, 40'000));
      field("advance", int_text(3));
    });
    array("returns", 900, [this] {
      fields({{"id", id('T')}, {"date", date()}, {"saleId", id('S')}, {"productId", id('P')}});
      field("quantity", int_text(20));
      field("amount", money(40, 9'000));
      field("reason", text("ভাঙা মাল"));
    });
    // array() ends with a comma, so the last character is replaced rather than a brace added after
    // it.
    out_.back() = '}';  // the last array's trailing comma
    // out_ is a member, so a plain return would copy the whole text.
    return std::move(out_);
  }

 private:
  struct named_text {
    const char* name;
    std::string value;  // already quoted
  };

  // Calls `record` once between each pair of braces and leaves a comma after the closing bracket.
  // A count of 2 gives "name":[{...},{...}], and a count of 0 an empty array.
  template <typename Record>
  void array(const char* name, int count, Record record) {
    out_ += '"';
    out_ += name;
    out_ += "\":[";
    for (int i = 0; i < count; ++i) {
      if (i) out_ += ',';
      out_ += '{';
      record();
      out_ += '}';
    }
    out_ += "],";
  }

  void fields(std::initializer_list<named_text> list) {
    for (const named_text& f : list) field(f.name, f.value);
  }
  void field(const char* name, const std::string& quoted) {
    // '{' is the last character only when an object has just been opened, since the values written
    // end in a quote, a digit, a bracket or a letter. out_ must not be empty here.
    if (out_.back() != '{') out_ += ',';
    out_ += '"';
    out_ += name;
    out_ += "\":";
    out_ += quoted;
  }

  // Adds the quotes but escapes nothing: `s` must already be valid inside a JSON string.
  static std::string text(std::string_view s) { return '"' + std::string(s) + '"'; }

  // Puts each remainder in front of the earlier ones and pads with zeros. base36(37, 3) takes 1,
  // then 1, then a padding 0, and gives "011".
  std::string base36(std::uint64_t value, int min_digits) {
    std::string digits;
    while (value != 0 || static_cast<int>(digits.size()) < min_digits) {
      digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
      value /= 36;
    }
    return digits;
  }
  // Like "S-lx3k9a-4f8kq": a kind letter, a base-36 time stamp and a random tail.
  std::string id(char kind) {
    // 60'466'176 is 36^5 and the two numbers add up to 36^6, so the stamp has exactly six digits
    // without padding. The tail stays below 36^5 and is padded to five, which makes every id 16
    // characters with its quotes.
    return std::string("\"") + kind + '-' + base36(60'466'176 + rng_.below(2'116'316'160), 6) +
           '-' + base36(rng_.below(60'466'176), 5) + '"';
  }
  std::string date() {
    // The quoted date takes 12 characters and the terminator. Days stop at 28, so the date exists
    // in every month.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02d\"",
                  2025 + static_cast<int>(rng_.below(2)), 1 + static_cast<int>(rng_.below(12)),
                  1 + static_cast<int>(rng_.below(28)));
    return buffer;
  }
  // Keeps the opening quote, year and month: "2025-07-14" becomes "2025-07".
  std::string month() { return date().substr(0, 8) + '"'; }
  std::string name() {
    return text(std::string(rng_.pick(bengali_first_names)) + ' ' + rng_.pick(bengali_last_names));
  }
  std::string phone() {
    // The number runs from 300'000'000 to 999'999'998, so it has nine digits and the phone number
    // eleven.
    return "\"01" + std::to_string(300'000'000 + rng_.below(699'999'999)) + '"';
  }
  std::string int_text(std::uint64_t below) { return std::to_string(rng_.below(below)); }
  // Whole taka or taka with one or two decimals, as the client stores them.
  std::string money(std::uint64_t low, std::uint64_t high) {
    // Both ends are included, but decimals may go past `high`: money(40, 2500) can give 2500.99.
    // `high` must not be below `low`.
    std::string s = std::to_string(low + rng_.below(high - low + 1));
    switch (rng_.below(3)) {
      case 0:
        break;
      case 1:
        s += '.' + std::to_string(1 + rng_.below(9));
        break;
      default:
        s += '.' + std::to_string(10 + rng_.below(90));
        break;
    }
    return s;
  }

  // A data URL of about `bytes` base64 characters of random data, or "" without pictures.
  void picture(const char* mime, std::size_t bytes) {
    out_ += '"';
    if (with_pictures_) {
      static constexpr char alphabet[] =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      out_ += "data:";
      out_ += mime;
      out_ += ";base64,";
      // One draw supplies four characters, six bits each from its low 24 bits, so 150'000
      // characters take 37'500 draws. A size that is no multiple of four is rounded down.
      for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        const std::uint64_t bits = rng_.next();
        for (int k = 0; k < 4; ++k) out_ += alphabet[(bits >> (6 * k)) & 63];
      }
      out_ += "==";
    }
    out_ += '"';
  }

  bool with_pictures_;
  random_source rng_;
  std::string out_;
};

// The first call builds both documents, whichever is asked for. The benchmarks call it before
// their timed loops, so the building is not measured.
const std::string& document(bool with_pictures) {
  static const std::string with = document_writer(true).build();
  static const std::string without = document_writer(false).build();
  return with_pictures ? with : without;
}

// To be called after the loop, when the iteration count is final. MB in the label means a million
// bytes.
void set_figures(benchmark::State& state, const std::string& text, std::string_view note = {}) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  char label[64];
  std::snprintf(label, sizeof label, "%.1f MB%s%.*s", static_cast<double>(text.size()) / 1e6,
                note.empty() ? "" : ", ", static_cast<int>(note.size()), note.data());
  state.SetLabel(label);
}

void json_check(benchmark::State& state, bool with_pictures) {
  const std::string& text = document(with_pictures);
  for (auto _ : state) {
    const bool valid = host::is_valid_json(text);
    benchmark::DoNotOptimize(valid);
    // A refusal is reported as an error, so that stopping early at a bad byte cannot pass for high
    // throughput.
    if (!valid) state.SkipWithError("the generated document was refused");
  }
  set_figures(state, text);
}

// The inherited handlers accept every event and do nothing with it, which leaves the cost of the
// reader itself.
struct null_handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, null_handler> {};

void rapidjson_sax(benchmark::State& state, bool with_pictures) {
  const std::string& text = document(with_pictures);
  rapidjson::Reader reader;  // outside the loop: its string buffer is reused
  null_handler handler;
  for (auto _ : state) {
    // Parsing uses up the stream, so each round needs a new one. It finds the end by the
    // terminating zero that c_str() provides.
    rapidjson::StringStream stream(text.c_str());
    const bool valid = !reader.Parse<rapidjson::kParseDefaultFlags>(stream, handler).IsError();
    benchmark::DoNotOptimize(valid);
    if (!valid) state.SkipWithError("RapidJSON refused the generated document");
  }
  set_figures(state, text);
}

void simdjson_dom(benchmark::State& state, bool with_pictures) {
  const std::string& text = document(with_pictures);
  // simdjson may read a little past the end of its input, so it needs a copy with spare bytes
  // behind the text. The copy is made once, outside the timing.
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;  // outside the loop: its buffers are reused
  for (auto _ : state) {
    // This builds the whole DOM, not just a verdict; each parse overwrites the document of the one
    // before.
    const bool valid = parser.parse(padded).error() == simdjson::SUCCESS;
    benchmark::DoNotOptimize(valid);
    if (!valid) state.SkipWithError("simdjson refused the generated document");
  }
  // simdjson picks its code for the CPU at run time; the label tells which.
  set_figures(state, text, simdjson::get_active_implementation()->name());
}

// The second argument becomes part of the benchmark's name, as in json_check/with_pictures, and
// the third is passed on as with_pictures. The three parsers run in turn on one document, then on
// the other, so comparable figures stand together.
BENCHMARK_CAPTURE(json_check, with_pictures, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidjson_sax, with_pictures, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(simdjson_dom, with_pictures, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(json_check, records_only, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidjson_sax, records_only, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(simdjson_dom, records_only, false)->Unit(benchmark::kMillisecond);

}  // namespace
