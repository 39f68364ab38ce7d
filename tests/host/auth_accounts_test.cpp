// The accounts service over a folder of its own and a clock the test moves: users, migration,
// sign-in, the last owner, and the audit log it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <string>

#include "auth/accounts.hpp"
#include "platform/platform.hpp"

namespace host::auth {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Checks the accounts service as a caller sees it: a test gets a service over its own folder,
// calls it, and compares the error, field, user or token that comes back. The folder and the clock
// belong to the fixture, so a second service over the same folder starts from what the first one
// wrote, which is how the tests prove that users and hashes reach the disk. Moving the clock
// between calls carries a test past a lock or into another day or year. Order matters: later
// checks build on earlier users, sessions and failures.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// 2026-03-01T10:00:00Z
constexpr millis start_time = 1772359200000;

class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs at the same time out of each other's folders;
    // remains of an earlier run under the same id are cleared before use.
    dir_ = fs::temp_directory_path() /
           ("plastic-auth-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Loads the service before handing it out, so users already on disk are there from the first
  // call. Calling it again acts as a restart: the new object learns what the files hold, not what
  // the older one has in memory.
  std::unique_ptr<accounts> make() {
    accounts_settings s;
    s.folder = dir_;
    // 0600 is octal: read and write for the file's owner, nothing for anyone else.
    s.write_file = [](const fs::path& p, std::string_view bytes) {
      return platform::write_file_synced(p, bytes, 0600);
    };
    // Reads now_ at the time of the call, so moving it affects a service already built. The lambda
    // holds the fixture's address, so the service must not outlive the test.
    s.now = [this] { return now_; };
    // Memory in KiB, passes and lanes for Argon2; far below the default, since these tests hash
    // many passwords.
    s.cost = {256, 1, 1};
    auto a = std::make_unique<accounts>(std::move(s));
    a->load();
    return a;
  }

  // Fills the four fields a new user needs and leaves the present password unset. Tests of
  // update() build a user_change by hand instead, because a field that is set there counts as a
  // change asked for.
  static user_change person(std::string name, std::string mobile, std::string password,
                            std::string role = "owner") {
    user_change c;
    c.name = std::move(name);
    c.mobile = std::move(mobile);
    c.password = std::move(password);
    c.role = std::move(role);
    return c;
  }

  fs::path dir_;
  millis now_ = start_time;
};

TEST_F(Accounts, FirstOwnerOnlyFromLoopbackThenOwnersAlone) {
  auto a = make();
  EXPECT_FALSE(a->has_users());
  // The fields are good and no user exists, so the refusal comes from the last argument alone,
  // which says whether the request came from loopback.
  EXPECT_EQ(a->create(std::nullopt, person("Karim", "01712345678", "secret123"), false).error,
            account_error::not_allowed);
  // The spaces around the number and the lower role are deliberate: the number must come back
  // trimmed and the role must be overruled.
  auto first = a->create(std::nullopt, person("Karim", " 01712345678 ", "secret123", "storekeeper"), true);
  ASSERT_EQ(first.error, account_error::none);
  EXPECT_EQ(first.who->role, role::owner) << "the first user is the owner whatever was asked";
  EXPECT_EQ(first.who->mobile, "01712345678");
  EXPECT_FALSE(first.token.empty()) << "the first owner is signed in";
  EXPECT_EQ(a->signed_in(first.token)->id, first.who->id);

  // Afterwards only an owner adds users, and the fields are checked.
  EXPECT_EQ(a->create(std::nullopt, person("X", "01812345678", "secret123"), true).error,
            account_error::not_allowed);
  struct row {
    user_change change;
    account_error error;
    const char* field;
  };
  // A bad row spoils one field of a user that would otherwise pass: the short number has ten
  // digits, the next starts with 012, the third uses Bengali digits, and the password has seven
  // characters. The last row is well formed, but its +88 form counts as the same number as Karim's
  // 01712345678, hence taken and not bad_field.
  const row rows[] = {
      {person("", "01812345678", "secret123", "accountant"), account_error::bad_field, "name"},
      {person("Rina", "0181234567", "secret123", "accountant"), account_error::bad_field, "mobile"},
      {person("Rina", "01212345678", "secret123", "accountant"), account_error::bad_field, "mobile"},
      {person("Rina", "০১৮১২৩৪৫৬৭৮", "secret123", "accountant"), account_error::bad_field, "mobile"},
      {person("Rina", "01812345678", "1234567", "accountant"), account_error::bad_field, "password"},
      {person("Rina", "01812345678", "secret123", "boss"), account_error::bad_field, "role"},
      {person("Rina", "+8801712345678", "secret123", "accountant"), account_error::taken, "mobile"},
  };
  for (const row& r : rows) {
    const auto got = a->create(first.who, r.change, true);
    EXPECT_EQ(got.error, r.error) << *r.change.name << " " << *r.change.mobile;
    EXPECT_EQ(got.field, r.field) << *r.change.mobile;
  }
  // Eight characters, counted as characters: Bengali letters take several bytes each.
  const auto rina = a->create(first.who, person("Rina", "01812345678", "পাসওয়ার্ড", "accountant"), false);
  // The request did not come from loopback: that condition binds the first owner, not an owner
  // adding others.
  ASSERT_EQ(rina.error, account_error::none);
  EXPECT_TRUE(rina.token.empty()) << "adding a user does not sign the owner out or in";
  // Loopback does not help here, as the one asking is an accountant.
  EXPECT_EQ(a->create(rina.who, person("S", "01912345678", "secret123", "storekeeper"), true).error,
            account_error::not_allowed);

  // users.json holds hashes, never a password, and reads back as the same users.
  const std::string file = read_all(dir_ / "users.json");
  EXPECT_EQ(file.find("secret123"), std::string::npos);
  // Also proves that the file was read: read_all() gives an empty string for a missing file, and
  // the password would be absent from that too.
  EXPECT_NE(file.find("$argon2id$"), std::string::npos);
  auto again = make();
  ASSERT_EQ(again->list().size(), 2u);
  // The list keeps the order in which users were added, so index 1 is Rina.
  EXPECT_EQ(again->list()[1].role, role::accountant);
  EXPECT_EQ(again->sign_in("01812345678", "পাসওয়ার্ড").error, account_error::none);
}

TEST_F(Accounts, WrongMobileOrPasswordThenTheLock) {
  auto a = make();
  ASSERT_EQ(a->create(std::nullopt, person("Karim", "01712345678", "secret123"), true).error,
            account_error::none);
  // An unknown number gets the same error as a wrong password, so the answer does not tell whether
  // a number is registered.
  EXPECT_EQ(a->sign_in("01812345678", "secret123").error, account_error::wrong);
  EXPECT_EQ(a->sign_in("+8801712345678", "secret123").error, account_error::wrong)
      << "the number as it was registered";
  // Failures fall at minutes 0 to 4. The fifth starts a ten-minute lock but is itself still
  // answered as wrong. The clock then stands at minute 5 and the lock ends at minute 14, which
  // leaves the nine minutes expected below.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a->sign_in("01712345678", "wrong-one").error, account_error::wrong) << i;
    now_ += minute_ms;
  }
  // The password is right, yet the lock is what answers.
  const auto locked = a->sign_in("01712345678", "secret123");
  EXPECT_EQ(locked.error, account_error::locked);
  EXPECT_EQ(locked.retry_after_ms, 9 * minute_ms);
  now_ += 9 * minute_ms;
  const auto ok = a->sign_in("01712345678", "secret123");
  ASSERT_EQ(ok.error, account_error::none);
  EXPECT_EQ(ok.who->name, "Karim");
}

TEST_F(Accounts, MigratesTheEarlierAccountAndReplacesItsHashAtTheFirstSignIn) {
  // SHA-256 of "SALT-m1x2-abcde" followed by "1234", as the earlier client stored it.
  const auto d = platform::sha256("SALT-m1x2-abcde1234");
  std::string hex;
  for (unsigned char c : d) {
    static constexpr char digits[] = "0123456789abcdef";
    // High half of the byte first, then the low half: 0xab gives "ab".
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // The first raw string ends just after the quote that opens the hash value, and the last one
  // closes that quote and the object.
  const std::string account = R"({"name":"Owner Name","mobile":"01712345678","salt":"SALT-m1x2-abcde","hash":")" + hex + R"("})";
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before make() reads it.
    std::ofstream(dir_ / "account.json", std::ios::binary) << account;
  }
  auto a = make();
  ASSERT_EQ(a->list().size(), 1u);
  // A copy, so it still shows the old hash whatever a later sign-in does to the stored user.
  const user owner = a->list()[0];
  EXPECT_EQ(owner.role, role::owner);
  EXPECT_EQ(owner.name, "Owner Name");
  EXPECT_TRUE(is_legacy_hash(owner.hash));
  // The new file is written while loading, without waiting for a sign-in.
  EXPECT_TRUE(fs::exists(dir_ / "users.json"));

  // The old short password still signs in once; the stored hash is Argon2id from then on.
  EXPECT_EQ(a->sign_in("01712345678", "12345").error, account_error::wrong);
  // Four characters are fewer than create() accepts; the length rule does not apply to signing in.
  ASSERT_EQ(a->sign_in("01712345678", "1234").error, account_error::none);
  EXPECT_TRUE(a->list()[0].hash.starts_with("$argon2id$"));
  // A fresh service reads the hash from disk, so the replacement was saved and matches the same
  // password.
  EXPECT_EQ(make()->sign_in("01712345678", "1234").error, account_error::none);
  EXPECT_EQ(read_all(dir_ / "account.json"), account) << "account.json stays as it was";

  // An existing users.json is never replaced from account.json.
  fs::remove(dir_ / "account.json");
  // With account.json gone, the one user can come from users.json alone.
  EXPECT_EQ(make()->list().size(), 1u);
}

TEST_F(Accounts, LastOwnerStaysAndChangesEndOtherSessions) {
  auto a = make();
  const auto owner = a->create(std::nullopt, person("Karim", "01712345678", "secret123"), true);
  const auto clerk = a->create(owner.who, person("Rina", "01812345678", "secret123", "accountant"), true);
  // Refers to the user held in the result above, not to the service's list, so it stays usable
  // after that account is removed.
  const user& boss = *owner.who;

  // Just the role is set; the unset fields ask for no change.
  user_change demote;
  demote.role = "accountant";
  EXPECT_EQ(a->update(boss, owner.token, boss.id, demote).error, account_error::last_owner);
  EXPECT_EQ(a->remove(boss, boss.id).error, account_error::last_owner);
  // Karim is still the last owner, but the answer is not_allowed: the right to remove is settled
  // before that rule.
  EXPECT_EQ(a->remove(*clerk.who, boss.id).error, account_error::not_allowed);
  EXPECT_EQ(a->remove(boss, "U-none").error, account_error::not_found);

  // The accountant changes only their own password, and only knowing the present one.
  const auto s1 = a->sign_in("01812345678", "secret123");
  const auto s2 = a->sign_in("01812345678", "secret123");
  user_change rename;
  rename.name = "Rina B";
  EXPECT_EQ(a->update(*clerk.who, s1.token, clerk.who->id, rename).error, account_error::not_allowed);
  user_change pw;
  pw.password = "new-secret";
  EXPECT_EQ(a->update(*clerk.who, s1.token, boss.id, pw).error, account_error::not_allowed);
  EXPECT_EQ(a->update(*clerk.who, s1.token, clerk.who->id, pw).field, "currentPassword");
  pw.current_password = "secret123";
  // The token passed in names the session to spare. s1 therefore survives, while s2 of the same
  // user ends.
  ASSERT_EQ(a->update(*clerk.who, s1.token, clerk.who->id, pw).error, account_error::none);
  EXPECT_TRUE(a->signed_in(s1.token)) << "the session that changed it stays";
  EXPECT_FALSE(a->signed_in(s2.token));
  EXPECT_EQ(a->sign_in("01812345678", "secret123").error, account_error::wrong);

  // The owner resets someone's password and promotes them; then the first owner may go.
  const auto s3 = a->sign_in("01812345678", "new-secret");
  user_change promote;
  promote.role = "owner";
  ASSERT_EQ(a->update(boss, owner.token, clerk.who->id, promote).error, account_error::none);
  EXPECT_FALSE(a->signed_in(s3.token)) << "a changed role ends that user's sessions";
  // Rina's promotion made two owners, so the rule that refused this same call earlier no longer
  // applies.
  EXPECT_EQ(a->remove(boss, boss.id).error, account_error::none);
  EXPECT_FALSE(a->signed_in(owner.token));
  EXPECT_EQ(a->list().size(), 1u);
}

TEST_F(Accounts, AuditLogNewestFirstFilteredByDatesAndUser) {
  auto a = make();
  const auto owner = a->create(std::nullopt, person("Karim", "01712345678", "secret123"), true);
  now_ += day_ms;
  (void)a->sign_in("01712345678", "wrong-pass");
  now_ += day_ms;
  // The document as it stood before the changes. A remove carries just an id, so the label
  // INV-0001 for S-1 has to be looked up here; a put brings its own record, which gives HDPE.
  const json::value doc = json::parse(
      R"({"sales":[{"id":"S-1","invoice":"INV-0001"}],"materials":[{"id":"RM-1","name":"PP"}]})");
  const json::array list = json::parse(
      R"([{"op":"put","collection":"materials","record":{"id":"RM-2","name":"HDPE"}},
          {"op":"remove","collection":"sales","id":"S-1"},
          {"op":"settings","settings":{}}])").as_array();
  auto entries = change_entries(list, doc);
  ASSERT_EQ(entries.size(), 3u);
  // The entries say what changed; the caller adds when and by whom before they are appended.
  for (auto& e : entries) {
    e.time = now_;
    e.user_id = owner.who->id;
    e.user_name = "Karim";
  }
  ASSERT_FALSE(a->audit().append(entries));
  // A new year goes to its own file.
  now_ = 1798761600000;  // 2027-01-01T00:00:00Z
  // record() takes its time from the service's clock, now in 2027.
  a->record(*owner.who, "sign-out");
  EXPECT_TRUE(fs::exists(dir_ / "audit-2026.log"));
  EXPECT_TRUE(fs::exists(dir_ / "audit-2027.log"));

  // Turns the JSON answer into one line an entry: the date, which is the first ten characters of
  // the time, then the action, then the label where there is one.
  const auto actions = [&](const audit_query& q) {
    const json::value v = json::parse(a->audit().read(q));
    std::string out;
    for (const auto& e : v.at("entries").as_array()) {
      out.append(std::string_view(e.at("time").as_string()).substr(0, 10));
      out += ' ';
      out.append(std::string_view(e.at("action").as_string()));
      if (const auto* label = e.as_object().if_contains("label")) {
        out += ' ';
        out.append(std::string_view(label->as_string()));
      }
      out += '\n';
    }
    return out;
  };
  // An empty query spans both year files. The three changes share one time, yet come back in
  // reverse of their list order, so newest first holds within an append as well.
  EXPECT_EQ(actions({}),
            "2027-01-01 sign-out\n"
            "2026-03-03 settings\n"
            "2026-03-03 remove INV-0001\n"
            "2026-03-03 put HDPE\n"
            "2026-03-02 sign-in-failed 01712345678\n"
            "2026-03-01 sign-in\n"
            "2026-03-01 user-add Karim\n");
  // Both dates are included, so the same day twice selects that day.
  EXPECT_EQ(actions({"2026-03-02", "2026-03-02", "", 5000}),
            "2026-03-02 sign-in-failed 01712345678\n");
  // An empty end date leaves the range open. Four entries match, and the limit of two keeps the
  // newest.
  EXPECT_EQ(actions({"2026-03-03", "", "", 2}), "2027-01-01 sign-out\n2026-03-03 settings\n");
  EXPECT_EQ(actions({"", "", "U-nobody", 5000}), "");
  const std::string logs = read_all(dir_ / "audit-2026.log");
  EXPECT_EQ(logs.find("secret123"), std::string::npos);
  // A failed attempt is logged with the number typed, not with the password typed.
  EXPECT_EQ(logs.find("wrong-pass"), std::string::npos);
}

}  // namespace
}  // namespace host::auth
