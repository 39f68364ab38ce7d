// Change lists against a document, as the client's upsert, del and settings save change it.
#include "store/state_changes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "store/json_tree.hpp"

namespace host {
namespace {

namespace json = boost::json;

// EXPECT_TRUE only records a failure, so a bad text is reported with its content and the function
// still returns a value. Callers then use get_array(), which requires an array and does not
// convert: the text of each change list has to be a JSON array, even for the rows that expect a
// refusal.
json::value parse(std::string_view text) {
  json::value v;
  EXPECT_TRUE(parse_js_json(text, v)) << text;
  return v;
}

// A document with two collections and settings: the shape the client keeps.
constexpr std::string_view base_doc =
    R"({"version":1,"settings":{"businessName":"A","lowRaw":100},)"
    R"("customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],)"
    R"("sales":[{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],)"
    R"("extra":[]})";

// Takes the route a good list takes: check_changes first, then apply_changes on the same document,
// and the result is compared as text. A new case needs the whole expected document written out,
// since one misplaced record or member fails the row.
TEST(StateChanges, AppliesAsTheClientDoes) {
  struct row {
    const char* what;
    std::string_view changes;
    std::string_view expected;  // the document's JSON.stringify afterwards
  };
  // The rows set put and remove against each other. A put looks for the first record whose id has
  // the same type and value: "5" does not find the number 5, so it becomes a new first record. A
  // remove compares ids as text and takes every match: "5" deletes the record with the number 5,
  // and "S-1" deletes two records.
  const row rows[] = {
      {"a new record goes first",
       R"([{"op":"put","collection":"customers","record":{"id":"C-3","name":"Three"}}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-3","name":"Three"},{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"an edited record keeps its place",
       R"([{"op":"put","collection":"customers","record":{"name":"Uno","id":"C-1","phone":"0171"}}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-2","name":"Two"},{"name":"Uno","id":"C-1","phone":"0171"}],"sales":[{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"only the first record with the id is replaced",
       R"([{"op":"put","collection":"sales","record":{"id":"S-1","qty":9}}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":"S-1","qty":9},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"ids match by type: the text 5 is not the number 5",
       R"([{"op":"put","collection":"sales","record":{"id":"5","qty":7}}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":"5","qty":7},{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"remove takes every record with the id",
       R"([{"op":"remove","collection":"sales","id":"S-1"}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":5,"qty":2},null],"extra":[]})"},
      {"remove compares ids as text, as the page's data attributes carry them",
       R"([{"op":"remove","collection":"sales","id":"5"}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":"S-1","qty":1},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"removing an id nobody has changes nothing",
       R"([{"op":"remove","collection":"customers","id":"C-9"}])", base_doc},
      {"settings are replaced whole, in their place",
       R"([{"op":"settings","settings":{"lowRaw":5,"businessName":"B","new":""}}])",
       R"({"version":1,"settings":{"lowRaw":5,"businessName":"B","new":""},"customers":[{"id":"C-2","name":"Two"},{"id":"C-1","name":"One"}],"sales":[{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"a list applies in order",
       R"([{"op":"put","collection":"customers","record":{"id":"C-3"}},{"op":"remove","collection":"customers","id":"C-2"},{"op":"put","collection":"customers","record":{"id":"C-3","name":"3"}}])",
       R"({"version":1,"settings":{"businessName":"A","lowRaw":100},"customers":[{"id":"C-3","name":"3"},{"id":"C-1","name":"One"}],"sales":[{"id":"S-1","qty":1},{"id":5,"qty":2},null,{"id":"S-1","qty":3}],"extra":[]})"},
      {"an empty list changes nothing", "[]", base_doc},
  };
  for (const row& r : rows) {
    // The document is parsed anew for each row, because apply_changes alters it in place and the
    // next row expects base_doc untouched.
    json::value doc = parse(base_doc);
    json::value changes = parse(r.changes);
    // Fatal on purpose: apply_changes is only run on a list that passed the check against this
    // same document. The first row refused here ends the test.
    ASSERT_EQ(check_changes(doc, changes.get_array()), change_check::ok) << r.what;
    apply_changes(doc, changes.get_array());
    // Comparing the text and not the values also pins the order of members, which equality of
    // boost::json objects ignores. In the "Uno" row the record must come out with name before id,
    // as the put sent it, which shows that the record is replaced whole and not merged.
    EXPECT_EQ(js_json(doc), r.expected) << r.what;
  }
}

// Only check_changes runs here, because a refused list is not meant to reach apply_changes. Each
// row pins the one reason the caller gets, and the reasons are kept apart: an op with an unknown
// name is unsupported_change, while a missing op is malformed.
TEST(StateChanges, RefusalsLeaveTheDocumentAlone) {
  struct row {
    const char* what;
    std::string_view doc;
    std::string_view changes;
    change_check expected;
  };
  // The last two rows fix how a list of several changes is judged. A good put to "sales" followed
  // by one to "nope" gives unknown_collection for the whole list. A put to "nope" followed by a
  // put without a record gives malformed, so the check may not stop at the first unknown
  // collection: it has to look on for a malformed change.
  const row rows[] = {
      {"a collection outside the document format", base_doc,
       R"([{"op":"put","collection":"extra","record":{"id":"E"}}])",
       change_check::unknown_collection},
      {"a collection the document lacks", base_doc,
       R"([{"op":"remove","collection":"waste","id":"W"}])", change_check::unknown_collection},
      {"a collection that is not a list", R"({"settings":{},"sales":{}})",
       R"([{"op":"put","collection":"sales","record":{"id":"S"}}])",
       change_check::unknown_collection},
      {"an op this host does not know", base_doc, R"([{"op":"merge","collection":"sales"}])",
       change_check::unsupported_change},
      {"a document that is not an object", "[]", R"([{"op":"settings","settings":{}}])",
       change_check::not_a_document},
      {"a record that is not an object", base_doc,
       R"([{"op":"put","collection":"sales","record":[1]}])", change_check::malformed},
      {"a remove without an id", base_doc, R"([{"op":"remove","collection":"sales"}])",
       change_check::malformed},
      {"an id that is neither text nor number", base_doc,
       R"([{"op":"remove","collection":"sales","id":null}])", change_check::malformed},
      {"settings that are not an object", base_doc, R"([{"op":"settings","settings":"x"}])",
       change_check::malformed},
      {"a change without an op", base_doc, R"([{"collection":"sales"}])", change_check::malformed},
      {"a change that is no object", base_doc, R"([7])", change_check::malformed},
      {"a good change before a bad one: the list goes whole or not at all", base_doc,
       R"([{"op":"put","collection":"sales","record":{"id":"S-9"}},{"op":"put","collection":"nope","record":{}}])",
       change_check::unknown_collection},
      {"a malformed change outweighs an unknown collection before it", base_doc,
       R"([{"op":"put","collection":"nope","record":{}},{"op":"put","collection":"sales"}])",
       change_check::malformed},
  };
  for (const row& r : rows) {
    // Rows bring their own document where the document is the reason for the refusal, such as "[]"
    // or one whose "sales" is an object.
    json::value doc = parse(r.doc);
    json::value changes = parse(r.changes);
    EXPECT_EQ(check_changes(doc, changes.get_array()), r.expected) << r.what;
  }
}

// read_change_request gets the raw body, so broken JSON is its business too. The base has to be a
// whole number from 0 up: 3.5, -1 and the text "3" are refused, and so is 1e300, which does not
// fit 64 bits. The order of the two members does not matter.
TEST(StateChanges, ReadsTheRequest) {
  struct row {
    std::string_view body;
    bool ok;
    // The base and the count are compared only in rows with ok set; the zeros in the other rows
    // are fillers.
    std::uint64_t base;
    std::size_t count;
  };
  const row rows[] = {
      {R"({"base":3,"changes":[{"op":"settings","settings":{}}]})", true, 3, 1},
      {R"({"changes":[],"base":9007199254740991})", true, 9007199254740991u, 0},
      {R"({"base":0,"changes":[]})", true, 0, 0},
      {R"({"base":3.5,"changes":[]})", false, 0, 0},
      {R"({"base":-1,"changes":[]})", false, 0, 0},
      {R"({"base":"3","changes":[]})", false, 0, 0},
      {R"({"base":1e300,"changes":[]})", false, 0, 0},
      {R"({"base":3})", false, 0, 0},
      {R"({"base":3,"changes":{}})", false, 0, 0},
      {R"([3,[]])", false, 0, 0},
      {R"({"base":3,"changes":[)", false, 0, 0},
  };
  for (const row& r : rows) {
    std::uint64_t base = 0;
    json::array changes;
    ASSERT_EQ(read_change_request(r.body, base, changes), r.ok) << r.body;
    // After a refusal the two outputs are not looked at, so nothing here promises what they hold.
    if (!r.ok) continue;
    EXPECT_EQ(base, r.base) << r.body;
    EXPECT_EQ(changes.size(), r.count) << r.body;
  }
}

// is_collection judges the name alone, without a document. Whether a document really has that list
// is for check_changes to find out: "waste" is a collection here, yet a change to it is refused
// above because base_doc has no such list.
TEST(StateChanges, TheThirteenCollections) {
  for (const char* key :
       {"materials", "suppliers", "customers", "purchases", "products", "machines", "workers",
        "production", "quality", "waste", "sales", "payments", "expenses"})
    EXPECT_TRUE(is_collection(key)) << key;
  // The match is exact, so "Sales" fails on its capital. "extra" is a list in base_doc and still
  // no collection, which is why a put into it is refused.
  for (const char* key : {"settings", "version", "", "Sales", "extra"})
    EXPECT_FALSE(is_collection(key)) << key;
}

}  // namespace
}  // namespace host
