// What each role may change and see of the state document.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

#include "auth/roles.hpp"

namespace host::auth {
namespace {

namespace json = boost::json;

// Checks the rules that turn a role into limits on the state document, at three points. A change
// list is tested for the first change the role may not make, a document going out loses the fields
// the role may not see, and a list coming in gets those fields back from the stored document. The
// last two belong together: whoever receives a stripped record sends it back without the hidden
// fields. Changes and documents are written as JSON text and parsed here, and both editing
// functions work in place.
json::array changes(std::string_view text) { return json::parse(text).as_array(); }

TEST(Roles, ChangeListsByRole) {
  struct row {
    const char* list;
    // A zero-based index into the list; an empty optional means that the role may make the whole
    // list.
    std::optional<std::size_t> owner, accountant, storekeeper;  // first refused change
  };
  // In the third list the storekeeper may put a material but not a purchase, so the answer is 1.
  // Putting and removing are separate rights: the accountant may put a sale, yet the remove after
  // it is refused, again at 1. An empty list refuses nobody.
  const row rows[] = {
      {R"([{"op":"put","collection":"sales","record":{"id":"S-1"}}])", {}, {}, 0},
      {R"([{"op":"put","collection":"products","record":{"id":"P-1"}},
           {"op":"put","collection":"production","record":{"id":"PB-1"}},
           {"op":"put","collection":"materials","record":{"id":"RM-1"}},
           {"op":"put","collection":"quality","record":{"id":"Q-1"}},
           {"op":"put","collection":"waste","record":{"id":"WS-1"}},
           {"op":"put","collection":"machines","record":{"id":"MC-1"}}])",
       {}, {}, {}},
      {R"([{"op":"put","collection":"materials","record":{"id":"RM-1"}},
           {"op":"put","collection":"purchases","record":{"id":"PU-1"}}])",
       {}, {}, 1},
      {R"([{"op":"put","collection":"payments","record":{"id":"PAY-1"}}])", {}, {}, 0},
      {R"([{"op":"put","collection":"workers","record":{"id":"W-1"}}])", {}, {}, 0},
      {R"([{"op":"put","collection":"sales","record":{"id":"S-1"}},
           {"op":"remove","collection":"sales","id":"S-2"}])",
       {}, 1, 0},
      {R"([{"op":"put","collection":"materials","record":{"id":"RM-1"}},
           {"op":"remove","collection":"materials","id":"RM-1"}])",
       {}, 1, 1},
      {R"([{"op":"settings","settings":{}}])", {}, 0, 0},
      {R"([])", {}, {}, {}},
  };
  for (const row& r : rows) {
    const auto list = changes(r.list);
    EXPECT_EQ(first_refused_change(role::owner, list), r.owner) << r.list;
    EXPECT_EQ(first_refused_change(role::accountant, list), r.accountant) << r.list;
    EXPECT_EQ(first_refused_change(role::storekeeper, list), r.storekeeper) << r.list;
  }
}

// Money fields stand beside plain ones, so that stripping has something to take and something to
// leave. The material has no money field and must come through whole.
constexpr std::string_view doc_text =
    R"({"version":1,"settings":{"businessName":"A"},)"
    R"("purchases":[{"id":"PU-1","invoice":"P1","qty":5,"rate":10,"total":50,"paid":20,"vat":1}],)"
    R"("sales":[{"id":"S-1","invoice":"INV-1","qty":2,"rate":30,"total":60,"paid":60,"discount":0,"vat":0}],)"
    R"("products":[{"id":"P-1","name":"Bucket","salePrice":120,"openingStock":4}],)"
    R"("workers":[{"id":"W-1","name":"Rahim","salary":9000}],)"
    R"("payments":[{"id":"PAY-1","amount":500}],"expenses":[{"id":"X-1","amount":70}],)"
    R"("materials":[{"id":"RM-1","name":"PP","openingStock":3}]})";

TEST(Roles, StorekeeperSeesNoMoney) {
  for (role r : {role::owner, role::accountant}) {
    json::value doc = json::parse(doc_text);
    strip_hidden(r, doc);
    // Boost.JSON compares objects without regard to the order of their keys, but arrays in order.
    EXPECT_EQ(doc, json::parse(doc_text)) << role_name(r);
  }
  json::value doc = json::parse(doc_text);
  strip_hidden(role::storekeeper, doc);
  // Quantities stay while rates, totals, paid sums, discounts, VAT, prices and salaries go.
  // Payments and expenses lose their records but remain as empty arrays, so the shape of the
  // document holds.
  EXPECT_EQ(doc, json::parse(
                     R"({"version":1,"settings":{"businessName":"A"},)"
                     R"("purchases":[{"id":"PU-1","invoice":"P1","qty":5}],)"
                     R"("sales":[{"id":"S-1","invoice":"INV-1","qty":2}],)"
                     R"("products":[{"id":"P-1","name":"Bucket","openingStock":4}],)"
                     R"("workers":[{"id":"W-1","name":"Rahim"}],)"
                     R"("payments":[],"expenses":[],)"
                     R"("materials":[{"id":"RM-1","name":"PP","openingStock":3}]})"))
      << json::serialize(doc);
}

TEST(Roles, StorekeepersPutKeepsTheStoredHiddenFields) {
  const json::value doc = json::parse(doc_text);
  auto list = changes(
      R"([{"op":"put","collection":"products","record":{"id":"P-1","name":"Bucket 20L","openingStock":6}},
          {"op":"put","collection":"products","record":{"id":"P-2","name":"Mug","salePrice":999}},
          {"op":"put","collection":"materials","record":{"id":"RM-1","name":"PP"}}])");
  // A put replaces the whole record, so without this step the storekeeper's edit of P-1 would wipe
  // its price; the stored 120 is put back. P-2 is new and has no stored price, so the 999 sent is
  // dropped. The material's missing openingStock is not a hidden field and stays missing.
  keep_hidden_fields(role::storekeeper, list, doc);
  EXPECT_EQ(json::value(list), json::parse(
      R"([{"op":"put","collection":"products","record":{"id":"P-1","name":"Bucket 20L","openingStock":6,"salePrice":120}},
          {"op":"put","collection":"products","record":{"id":"P-2","name":"Mug"}},
          {"op":"put","collection":"materials","record":{"id":"RM-1","name":"PP"}}])"))
      << json::serialize(list);

  auto owner_list = changes(
      R"([{"op":"put","collection":"products","record":{"id":"P-1","name":"X","salePrice":5}}])");
  const auto before = owner_list;
  keep_hidden_fields(role::owner, owner_list, doc);
  // The owner sees the price and may set it: the 5 sent stands against the stored 120.
  EXPECT_EQ(owner_list, before);
}

}  // namespace
}  // namespace host::auth
