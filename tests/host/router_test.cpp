// Path cleaning, percent-decoding and the decisions taken before a handler runs.
#include "http/router.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CleanPath, Table) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"", "/"},
      {"/", "/"},
      {"//", "/"},
      {"/app.html", "/app.html"},
      {"/api//state", "/api/state"},
      {"/api/./state", "/api/state"},
      {"/api/state/", "/api/state/"},
      {"/api/state//", "/api/state/"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/.", "/a"},
      {"/a/./", "/a/"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a/../../b/", "/b/"},
      {"/.../x", "/.../x"},
      {"/..a/b", "/..a/b"},
      {"relative/x", "/relative/x"},
  };
  for (const auto& r : rows) EXPECT_EQ(clean_path(r.in), r.out) << "input: " << r.in;
}

TEST(PercentDecode, Table) {
  struct row {
    const char* in;
    bool ok;
    std::string out;
  };
  const row rows[] = {
      {"/app.html", true, "/app.html"},
      {"/%61pp.html", true, "/app.html"},
      {"/a%2Fb", true, "/a/b"},
      {"/a%2fb", true, "/a/b"},
      {"/%00", true, std::string("/\0", 2)},
      {"/%", false, ""},
      {"/%4", false, ""},
      {"/%zz", false, ""},
      {"/%4g", false, ""},
  };
  for (const auto& r : rows) {
    std::string out;
    EXPECT_EQ(percent_decode(r.in, out), r.ok) << r.in;
    if (r.ok) {
      EXPECT_EQ(out, r.out) << r.in;
    }
  }
}

TEST(EscapePath, KeepsPathCharactersAndEscapesTheRest) {
  EXPECT_EQ(escape_path("/api/state"), "/api/state");
  EXPECT_EQ(escape_path("/a b\r\n"), "/a%20b%0D%0A");
  EXPECT_EQ(escape_path("/\xe0\xa6\x95"), "/%E0%A6%95");
  EXPECT_EQ(escape_path("/a?b#c"), "/a%3Fb%23c");
}

response tagged(const char* tag) {
  response r;
  r.body = std::string_view(tag);
  return r;
}

class Decide : public ::testing::Test {
 protected:
  router r_{17853, routes{[](const request&) { return tagged("state"); },
                          [](const request&) { return tagged("session"); }, heartbeat,
                          [](const request&) { return tagged("files"); },
                          [](const request&) { return tagged("snapshots"); },
                          [](const request&) { return tagged("changes"); },
                          [](const request&) { return std::shared_ptr<body_sink>(); },
                          [](const request&) { return tagged("users"); },
                          [](const request&) { return tagged("audit"); },
                          {},
                          [](const request&) { return tagged("events"); }}};

  request make(std::string method, std::string target,
               std::vector<std::pair<std::string, std::string>> fields = {{"host", "127.0.0.1:17853"}}) {
    request req;
    req.method = std::move(method);
    req.target = std::move(target);
    req.fields = std::move(fields);
    req.from_loopback = true;
    return req;
  }

  std::string route_of(request req) {
    auto d = r_.decide(req);
    if (d.answer) return std::to_string(d.answer->status);
    return std::string((*d.target)(req).body_bytes());
  }
};

TEST_F(Decide, RoutesExactPathsAndSendsTheRestToFiles) {
  EXPECT_EQ(route_of(make("GET", "/api/state")), "state");
  EXPECT_EQ(route_of(make("GET", "/api/state?x=1")), "state");
  EXPECT_EQ(route_of(make("POST", "/api/account")), "files");
  EXPECT_EQ(route_of(make("POST", "/api/session")), "session");
  EXPECT_EQ(route_of(make("DELETE", "/api/session")), "session");
  EXPECT_EQ(route_of(make("GET", "/api/users")), "users");
  EXPECT_EQ(route_of(make("PATCH", "/api/users/U-1")), "users");
  EXPECT_EQ(route_of(make("GET", "/api/usersx")), "files");
  EXPECT_EQ(route_of(make("GET", "/api/audit?from=2026-01-01")), "audit");
  EXPECT_EQ(route_of(make("GET", "/api/events")), "events");
  EXPECT_EQ(route_of(make("GET", "/api/events/")), "files");
  EXPECT_EQ(route_of(make("DELETE", "/api/heartbeat")), "ok");
  EXPECT_EQ(route_of(make("GET", "/api/state/")), "files");
  EXPECT_EQ(route_of(make("GET", "/api/state/x")), "files");
  EXPECT_EQ(route_of(make("POST", "/api/state/changes")), "changes");
  EXPECT_EQ(route_of(make("POST", "/api/state/changes?x")), "changes");
  EXPECT_EQ(route_of(make("POST", "/api/state/changes/")), "files");
  EXPECT_EQ(route_of(make("GET", "/API/STATE")), "files");
  EXPECT_EQ(route_of(make("GET", "http://127.0.0.1:17853/api/state")), "state");
  EXPECT_EQ(route_of(make("GET", "/api//state")), "301");
  EXPECT_EQ(route_of(make("GET", "*")), "400");
  EXPECT_EQ(route_of(make("GET", "/api/snapshots")), "snapshots");
  EXPECT_EQ(route_of(make("POST", "/api/snapshots?x")), "snapshots");
  EXPECT_EQ(route_of(make("GET", "/api/snapshots/")), "snapshots");
  EXPECT_EQ(route_of(make("GET", "/api/snapshots/state-20261215-104500.json.gz")), "snapshots");
  EXPECT_EQ(route_of(make("GET", "/api/snapshots/a%2fb")), "snapshots");
  EXPECT_EQ(route_of(make("GET", "/api/snapshotsx")), "files");
  EXPECT_EQ(route_of(make("GET", "/api/snapshots/../state")), "301");
}

TEST_F(Decide, SnapshotPathsAreFilesWhenNoSnapshotHandlerIsGiven) {
  router bare{17853, routes{[](const request&) { return tagged("state"); },
                            [](const request&) { return tagged("session"); },
                            heartbeat,
                            [](const request&) { return tagged("files"); },
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            {}}};
  auto req = make("GET", "/api/snapshots");
  auto d = bare.decide(req);
  ASSERT_TRUE(d.target);
  EXPECT_EQ((*d.target)(req).body_bytes(), "files");
}

TEST_F(Decide, CleaningRedirectKeepsTheQueryAndEscapesTheLocation) {
  auto req = make("GET", "/api//heartbeat?a=1&b");
  auto d = r_.decide(req);
  ASSERT_TRUE(d.answer);
  EXPECT_EQ(d.answer->status, 301u);
  EXPECT_EQ(d.answer->get("Location"), "/api/heartbeat?a=1&b");
  EXPECT_EQ(d.answer->get("Cache-Control"), "");

  auto injected = make("GET", "//x%0d%0aSet-Cookie:%20a");
  d = r_.decide(injected);
  ASSERT_TRUE(d.answer);
  EXPECT_EQ(d.answer->get("Location"), "/x%0D%0ASet-Cookie:%20a");
}

TEST_F(Decide, WritesFromAnotherOriginAreRefused) {
  struct row {
    const char* method;
    const char* target;
    const char* origin;  // nullptr: no such field
    const char* site;
    unsigned status;  // 0: reaches its handler
  };
  const row rows[] = {
      {"POST", "/api/state", nullptr, nullptr, 0},
      {"POST", "/api/state", "http://127.0.0.1:17853", "same-origin", 0},
      {"POST", "/api/session", "http://localhost:17853", nullptr, 0},
      {"POST", "/api/state", nullptr, "none", 0},
      {"POST", "/api/state", "http://evil.example", nullptr, 403},
      {"POST", "/api/session", "null", nullptr, 403},
      {"PATCH", "/api/users/U-1", "http://evil.example", nullptr, 403},
      {"DELETE", "/api/session", nullptr, "cross-site", 403},
      {"POST", "/api/state", nullptr, "cross-site", 403},
      {"POST", "/api/state/changes", "http://evil.example", nullptr, 403},
      {"POST", "/api/state/changes", nullptr, "same-site", 403},
      {"POST", "/api/state/changes", "http://127.0.0.1:17853", "same-origin", 0},
      {"PUT", "/api/state", "http://evil.example", nullptr, 403},
      {"GET", "/api/state", "http://evil.example", "cross-site", 0},
      {"HEAD", "/api/state", "http://evil.example", nullptr, 0},
      {"POST", "/api/heartbeat", "http://evil.example", "cross-site", 0},
      {"POST", "/", "http://evil.example", "cross-site", 0},
      {"POST", "/api/snapshots", "http://evil.example", nullptr, 403},
      {"POST", "/api/snapshots", nullptr, "same-site", 403},
      {"DELETE", "/api/snapshots/state-20261215-104500.json.gz", "null", nullptr, 403},
      {"POST", "/api/snapshots", "http://127.0.0.1:17853", "same-origin", 0},
      {"GET", "/api/snapshots/state-2026.json.gz", "http://evil.example", "cross-site", 0},
  };
  for (const auto& r : rows) {
    std::vector<std::pair<std::string, std::string>> fields{{"host", "127.0.0.1:17853"}};
    if (r.origin) fields.emplace_back("origin", r.origin);
    if (r.site) fields.emplace_back("sec-fetch-site", r.site);
    auto req = make(r.method, r.target, fields);
    auto d = r_.decide(req);
    EXPECT_EQ(d.answer ? d.answer->status : 0u, r.status)
        << r.method << " " << r.target << " " << (r.origin ? r.origin : "-") << " "
        << (r.site ? r.site : "-");
  }
}

TEST_F(Decide, ForeignHostIsRefusedOnEveryRoute) {
  for (const char* target : {"/", "/api/state", "/api/heartbeat", "/api//state"}) {
    for (const char* host : {"evil.example", "127.0.0.1", "127.0.0.1:80", "Localhost:17853", ""}) {
      auto req = make("GET", target, {{"host", host}});
      auto d = r_.decide(req);
      ASSERT_TRUE(d.answer) << target << " " << host;
      EXPECT_EQ(d.answer->status, 403u) << target << " " << host;
      EXPECT_EQ(d.answer->body_bytes(), "{\"error\":\"forbidden\"}\n");
    }
  }
  auto without = make("GET", "/", {});
  EXPECT_EQ(r_.decide(without).answer->status, 403u);
}

TEST_F(Decide, AFullUrlTargetIsHeldToTheHostRuleByItsAuthority) {
  struct row {
    const char* target;
    unsigned status;  // 0: reaches its handler
  };
  const row rows[] = {
      {"http://127.0.0.1:17853/api/state", 0},
      {"http://localhost:17853/api/heartbeat?x=1", 0},
      {"http://127.0.0.1:17853", 0},
      {"http://evil.example:17853/api/state", 403},
      {"http://evil.example/", 403},
      {"http://evil.example:17853", 403},
      {"http://evil.example:17853?x=1", 403},
      {"http://127.0.0.1:17854/", 403},
      {"http://127.0.0.1:17853@evil.example/", 403},
      {"http://user@127.0.0.1:17853/", 403},
      {"http:///api/state", 403},
  };
  for (const auto& r : rows) {
    for (const char* method : {"GET", "POST"}) {
      auto req = make(method, r.target);
      auto d = r_.decide(req);
      EXPECT_EQ(d.answer ? d.answer->status : 0u, r.status) << method << " " << r.target;
    }
  }
}

TEST_F(Decide, TwoOriginFieldsAreRefusedWhicheverComesFirst) {
  const char* own = "http://127.0.0.1:17853";
  const std::pair<const char*, const char*> pairs[] = {
      {own, "http://evil.example"}, {"http://evil.example", own}, {own, own}};
  for (const auto& [first, second] : pairs) {
    for (const char* method : {"POST", "GET"}) {
      auto req = make(method, "/api/state",
                      {{"host", "127.0.0.1:17853"}, {"origin", first}, {"origin", second}});
      auto d = r_.decide(req);
      ASSERT_TRUE(d.answer) << method << " " << first << " + " << second;
      EXPECT_EQ(d.answer->status, 403u);
    }
  }
}

TEST_F(Decide, OnlyTheDocumentStoreReadsBodiesAndOnlyFileWorkBlocks) {
  auto post_state = make("POST", "/api/state");
  auto d = r_.decide(post_state);
  EXPECT_TRUE(d.wants_body);
  EXPECT_TRUE(d.blocking);
  auto get_state = make("GET", "/api/state");
  d = r_.decide(get_state);
  EXPECT_FALSE(d.wants_body);
  EXPECT_TRUE(d.blocking);
  // A forced snapshot has no body to read, but works on files like the store.
  auto post_snapshots = make("POST", "/api/snapshots");
  d = r_.decide(post_snapshots);
  EXPECT_FALSE(d.wants_body);
  EXPECT_TRUE(d.blocking);
  auto post_root = make("POST", "/");
  d = r_.decide(post_root);
  EXPECT_FALSE(d.wants_body);
  EXPECT_FALSE(d.blocking);
}

TEST_F(Decide, BodyLimitsPerRoute) {
  struct row {
    const char* target;
    std::size_t limit;
    bool refuse;  // 413 past the limit rather than a cut body
    bool sink;    // the body streams to the handler's sink
  };
  const row rows[] = {
      {"/api/state", state_body_limit, true, true},
      {"/api/state/changes", document_body_limit, true, false},
      {"/api/session", account_body_limit, true, false},
      {"/api/users", account_body_limit, true, false},
  };
  for (const auto& r : rows) {
    auto req = make("POST", r.target);
    auto d = r_.decide(req);
    EXPECT_TRUE(d.wants_body) << r.target;
    EXPECT_EQ(d.body_limit, r.limit) << r.target;
    EXPECT_EQ(d.refuse_over_limit, r.refuse) << r.target;
    EXPECT_EQ(d.sink != nullptr, r.sink) << r.target;
  }
  EXPECT_EQ(state_body_limit, 256u * 1024 * 1024);
  auto get_state = make("GET", "/api/state");
  EXPECT_EQ(r_.decide(get_state).sink, nullptr);
}

// The same table, with the rules of the local network: 192.168.0.5 is the PC's address there, a
// session is the field "cookie: ok", and the sharing routes answer "sharing".
class DecideOnNetwork : public Decide {
 protected:
  router net_{17853,
              routes{[](const request&) { return tagged("state"); },
                     [](const request&) { return tagged("session"); }, heartbeat,
                     [](const request&) { return tagged("files"); }, {}, {}, {},
                     [](const request&) { return tagged("users"); },
                     [](const request&) { return tagged("audit"); },
                     [](request& req) -> std::optional<response> {
                       if (req.field("cookie") == "ok") return std::nullopt;
                       return text_answer(401, "admit");
                     }},
              network_side{[](std::string_view a) { return a == "192.168.0.5:17853"; },
                           [](request& req) -> std::optional<response> {
                             if (req.field("cookie") == "ok") return std::nullopt;
                             return text_answer(401, "network");
                           },
                           [](const request&) { return tagged("sharing"); }}};

  // What a request gets: its status, or the handler's tag, and whether it came from the network.
  std::string outcome(request req, bool from_network) {
    req.from_loopback = !from_network;
    auto d = net_.decide(req);
    if (d.answer) return std::to_string(d.answer->status);
    return std::string((*d.target)(req).body_bytes());
  }
};

TEST_F(DecideOnNetwork, HostRuleOnTheNetworkAddsThePcsOwnAddressesAndNothingElse) {
  struct row {
    const char* host;  // nullptr: no Host field
    unsigned version;
    const char* network;   // what the network listener answers
    const char* loopback;  // what the loopback listener answers, as before
  };
  const row rows[] = {
      {"192.168.0.5:17853", 11, "ok", "403"},
      {"127.0.0.1:17853", 11, "ok", "ok"},
      {"localhost:17853", 11, "ok", "ok"},
      {"192.168.0.5", 11, "403", "403"},
      {"192.168.0.5:80", 11, "403", "403"},
      {"192.168.0.6:17853", 11, "403", "403"},
      {"factory.example:17853", 11, "403", "403"},
      {"factory.local:17853", 10, "403", "403"},
      {nullptr, 10, "ok", "403"},
      {nullptr, 11, "403", "403"},
  };
  for (const auto& r : rows) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (r.host) fields.emplace_back("host", r.host);
    auto req = make("GET", "/api/heartbeat", fields);
    req.version = r.version;
    const char* label = r.host ? r.host : "(none)";
    EXPECT_EQ(outcome(req, true), r.network) << label << " HTTP/1." << r.version % 10;
    EXPECT_EQ(outcome(req, false), r.loopback) << label << " HTTP/1." << r.version % 10;
  }
  // A full-URL target is held to the same rule by its authority.
  EXPECT_EQ(outcome(make("GET", "http://192.168.0.5:17853/api/heartbeat"), true), "ok");
  EXPECT_EQ(outcome(make("GET", "http://evil.example:17853/api/heartbeat"), true), "403");
  EXPECT_EQ(outcome(make("GET", "http://192.168.0.5:17853/api/heartbeat"), false), "403");
}

TEST_F(DecideOnNetwork, EveryApiRouteButTheOpenOnesNeedsASessionFromTheNetwork) {
  struct row {
    const char* method;
    const char* target;
    const char* without;  // from the network without a session
  };
  const row rows[] = {
      {"GET", "/api/heartbeat", "ok"},
      {"GET", "/api/session", "session"},
      {"HEAD", "/api/session", "session"},
      {"POST", "/api/session", "session"},
      {"POST", "/api/pair", "sharing"},
      {"DELETE", "/api/session", "401"},
      {"GET", "/api/pair", "401"},
      {"POST", "/api/users", "401"},
      {"GET", "/api/state", "401"},
      {"POST", "/api/state/changes", "401"},
      {"GET", "/api/network", "401"},
      {"POST", "/api/pair/codes", "401"},
      {"GET", "/api/unknown", "401"},
      {"GET", "/", "files"},
      {"GET", "/app.html", "files"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(outcome(make(r.method, r.target), true), r.without) << r.method << " " << r.target;
    auto signed_in = make(r.method, r.target, {{"host", "127.0.0.1:17853"}, {"cookie", "ok"}});
    const std::string with = outcome(signed_in, true);
    EXPECT_NE(with, "401") << r.method << " " << r.target;
    // The loopback listener leaves the account routes to check their own callers, as before.
    if (std::string_view(r.target) == "/api/users" || std::string_view(r.target) == "/api/pair") {
      EXPECT_EQ(outcome(make(r.method, r.target), false), with) << r.target;
    }
  }
  // The sharing routes other than the pairing itself stand behind the access check everywhere.
  EXPECT_EQ(outcome(make("GET", "/api/network"), false), "401");
  EXPECT_EQ(outcome(make("POST", "/api/pair/codes"), false), "401");
}

TEST_F(DecideOnNetwork, WritesFromTheNetworkMayComeFromThePcsOwnAddressAsOrigin) {
  struct row {
    const char* origin;
    bool from_network;
    const char* result;
  };
  const row rows[] = {
      {"http://192.168.0.5:17853", true, "session"},
      {"http://127.0.0.1:17853", true, "session"},
      {"http://192.168.0.5:17854", true, "403"},
      {"http://evil.example", true, "403"},
      {"https://192.168.0.5:17853", true, "403"},
      {"http://192.168.0.5:17853", false, "403"},
  };
  for (const auto& r : rows) {
    auto req = make("POST", "/api/session", {{"host", "127.0.0.1:17853"}, {"origin", r.origin}});
    EXPECT_EQ(outcome(req, r.from_network), r.result) << r.origin << " " << r.from_network;
  }
}

TEST_F(DecideOnNetwork, SharingRoutesReadSmallBodies) {
  for (const char* method : {"PUT", "POST"}) {
    auto req = make(method, "/api/network", {{"host", "127.0.0.1:17853"}, {"cookie", "ok"}});
    req.from_loopback = true;
    auto d = net_.decide(req);
    ASSERT_TRUE(d.target) << method;
    EXPECT_TRUE(d.wants_body) << method;
    EXPECT_TRUE(d.blocking);
    EXPECT_EQ(d.body_limit, account_body_limit);
    EXPECT_TRUE(d.refuse_over_limit);
  }
}

}  // namespace
}  // namespace host
