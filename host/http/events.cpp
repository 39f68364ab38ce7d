#include "http/events.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/access.hpp"
#include "http/change_messages.hpp"
#include "http/upgrade.hpp"

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

namespace {

// Without permessage-deflate: the messages are small, and its code is not worth carrying.
using ws_stream = websocket::stream<beast::tcp_stream&, false>;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// A socket that was asked to close and has not closed by then is cut off.
constexpr auto close_grace = 5s;
// What a window sends is read and dropped; it has nothing to say this large.
constexpr std::size_t incoming_limit = 64 * 1024;

}  // namespace

namespace live {

// One new version, as each role reads it: made once, by the first socket that sends it.
class outgoing {
 public:
  explicit outgoing(const state_event& e) : event_(e) {}

  const std::string& text_for(auth::role r) {
    const bool full = auth::sees_everything(r);
    std::call_once(full ? full_once_ : stripped_once_, [&] {
      std::string& out = full ? full_ : stripped_;
      if (event_.reload || !event_.changes)
        out = reload_message(event_.version, event_.author.get());
      else
        out = change_message(event_.version, full ? *event_.changes : changes_for(r, *event_.changes),
                             event_.author.get());
    });
    return full ? full_ : stripped_;
  }

  // What it counts for against a socket's queue limit.
  std::size_t weight() const { return (event_.changes ? event_.changes->size() : 0) + 128; }

 private:
  state_event event_;
  std::once_flag full_once_, stripped_once_;
  std::string full_, stripped_;
};

}  // namespace live

namespace {

bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto end = list.find(',');
    std::string_view item = list.substr(0, end);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (beast::iequals(item, token)) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

// The sockets' own parts: named, since the hub's registry holds them.
namespace live {
class live_socket;
}
using live::live_socket;

struct events_hub::impl : connection_upgrade {
  impl(std::shared_ptr<auth::accounts> a, events_settings s)
      : accounts(std::move(a)), settings(s) {}

  struct entry {
    std::weak_ptr<live_socket> socket;
    asio::any_io_executor executor;
    std::string token;
  };

  std::shared_ptr<auth::accounts> accounts;
  events_settings settings;
  mutable std::mutex mutex;
  std::unordered_map<std::uint64_t, entry> sockets;
  std::uint64_t next_id = 0;

  std::size_t of_session(const std::string& token) const {
    return static_cast<std::size_t>(std::count_if(
        sockets.begin(), sockets.end(), [&](const auto& s) { return s.second.token == token; }));
  }

  std::optional<std::uint64_t> enter(const std::shared_ptr<live_socket>& s,
                                     asio::any_io_executor ex, const std::string& token) {
    std::lock_guard lock(mutex);
    if (sockets.size() >= settings.in_all || of_session(token) >= settings.per_session)
      return std::nullopt;
    const auto id = next_id++;
    sockets.emplace(id, entry{s, std::move(ex), token});
    return id;
  }

  void leave(std::uint64_t id) {
    std::lock_guard lock(mutex);
    sockets.erase(id);
  }

  void publish(const state_event& e);

  asio::awaitable<void> run(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                            const request& req) override;
};

namespace live {

// One window's socket, on its connection's thread: everything here runs there, one step at a
// time, so it needs no lock.
class live_socket {
 public:
  live_socket(beast::tcp_stream& stream, const events_settings& settings, auth::user who,
              std::string token, std::shared_ptr<auth::accounts> accounts)
      : ws_(stream),
        wake_(stream.get_executor()),
        tick_(stream.get_executor()),
        settings_(settings),
        ping_every_(std::min<clock_type::duration>(settings.ping_every, settings.idle_timeout / 3)),
        who_(std::move(who)),
        token_(std::move(token)),
        accounts_(std::move(accounts)) {}

  ws_stream& ws() { return ws_; }

  // A new version for this window; the queue past its limit closes the socket instead.
  void enqueue(const std::shared_ptr<outgoing>& o) {
    if (ending_ || close_code_) return;
    queued_bytes_ += o->weight();
    if (queued_bytes_ > settings_.queue_limit) {
      begin_close(queue_full_close);
      return;
    }
    queue_.push_back(o);
    wake_.cancel();
  }

  void begin_close(unsigned short code) {
    if (close_code_ || ending_) return;
    close_code_ = code;
    closing_since_ = clock_type::now();
    queue_.clear();
    queued_bytes_ = 0;
    wake_.cancel();
  }

  asio::awaitable<void> serve() {
    heard_ = last_ping_ = clock_type::now();
    ws_.control_callback([this](websocket::frame_type, beast::string_view) {
      heard_ = clock_type::now();
    });
    co_await (read_loop() && write_loop() && tick_loop());
  }

 private:
  // Cuts the connection: every operation under way ends.
  void cut() {
    ending_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
    wake_.cancel();
    tick_.cancel();
  }

  asio::awaitable<void> read_loop() {
    while (!ending_) {
      const std::tuple<beast::error_code, std::size_t> got = co_await ws_.async_read(in_, use_tuple);
      if (std::get<0>(got)) break;
      in_.consume(in_.size());
      heard_ = clock_type::now();
    }
    cut();
  }

  asio::awaitable<void> write_loop() {
    while (!ending_) {
      if (close_code_) {
        // The window answers with its own close frame, which ends the read loop.
        (void)co_await ws_.async_close(websocket::close_reason(*close_code_), use_tuple);
        co_return;
      }
      if (ping_due_) {
        ping_due_ = false;
        const std::tuple<beast::error_code> pinged = co_await ws_.async_ping({}, use_tuple);
        if (std::get<0>(pinged)) break;
        continue;
      }
      if (queue_.empty()) {
        wake_.expires_at(clock_type::time_point::max());
        (void)co_await wake_.async_wait(use_tuple);
        continue;
      }
      const std::shared_ptr<outgoing> next = queue_.front();
      const std::string& text = next->text_for(who_.role);
      ws_.text(true);
      const std::tuple<beast::error_code, std::size_t> wrote =
          co_await ws_.async_write(asio::buffer(text), use_tuple);
      if (std::get<0>(wrote)) break;
      if (!queue_.empty() && queue_.front() == next) {
        queue_.pop_front();
        queued_bytes_ -= std::min(queued_bytes_, next->weight());
      }
    }
    cut();
  }

  // Once a tick: the session, the pings, a silent peer, a close that takes too long.
  asio::awaitable<void> tick_loop() {
    const auto tick = std::clamp<clock_type::duration>(ping_every_ / 2, 20ms, 1s);
    while (!ending_) {
      tick_.expires_after(tick);
      (void)co_await tick_.async_wait(use_tuple);
      if (ending_) break;
      const auto now = clock_type::now();
      if (close_code_) {
        if (now - closing_since_ > close_grace) cut();
        continue;
      }
      const auto who = accounts_->session_user(token_);
      if (!who || who->id != who_.id || who->role != who_.role) {
        begin_close(session_ended_close);
        continue;
      }
      if (now - heard_ >= settings_.idle_timeout) {
        cut();
        break;
      }
      if (now - last_ping_ >= ping_every_) {
        last_ping_ = now;
        ping_due_ = true;
        wake_.cancel();
      }
    }
  }

  ws_stream ws_;
  beast::flat_buffer in_;
  asio::steady_timer wake_;  // the write loop waits on it for something to send
  asio::steady_timer tick_;
  const events_settings& settings_;
  clock_type::duration ping_every_;
  auth::user who_;
  std::string token_;
  std::shared_ptr<auth::accounts> accounts_;
  std::deque<std::shared_ptr<outgoing>> queue_;
  std::size_t queued_bytes_ = 0;
  std::optional<unsigned short> close_code_;
  bool ending_ = false;
  bool ping_due_ = false;
  clock_type::time_point heard_{}, last_ping_{}, closing_since_{};
};

}  // namespace live

void events_hub::impl::publish(const state_event& e) {
  auto o = std::make_shared<live::outgoing>(e);
  std::lock_guard lock(mutex);
  for (const auto& [id, s] : sockets)
    asio::post(s.executor, [weak = s.socket, o] {
      if (auto socket = weak.lock()) socket->enqueue(o);
    });
}

asio::awaitable<void> events_hub::impl::run(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                            const request& req) {
  // Checked before the 101: the session is looked at once more, for its user.
  const std::string token(auth::session_cookie(req.field("cookie")));
  auto who = accounts->session_user(token);
  if (!who) co_return;
  // A window sends nothing before it has the answer; bytes after the request are not ours.
  if (buffer.size() != 0) co_return;
  stream.expires_never();

  namespace http = beast::http;
  http::request<http::empty_body> upgrade;
  upgrade.method_string(req.method);
  upgrade.target(req.target);
  upgrade.version(req.version);
  for (const auto& [name, value] : req.fields) upgrade.insert(name, value);

  auto socket = std::make_shared<live_socket>(stream, settings, std::move(*who), token, accounts);
  auto& ws = socket->ws();
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = close_grace;  // the answer to the upgrade, and the closing handshake
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  ws.read_message_max(incoming_limit);
  const auto id = enter(socket, stream.get_executor(), token);
  if (!id) co_return;
  const std::tuple<beast::error_code> accepted = co_await ws.async_accept(upgrade, use_tuple);
  if (!std::get<0>(accepted)) co_await socket->serve();
  leave(*id);
}

events_hub::events_hub(std::shared_ptr<auth::accounts> accounts, events_settings settings)
    : impl_(std::make_shared<impl>(std::move(accounts), settings)) {}

events_hub::~events_hub() = default;

std::shared_ptr<connection_upgrade> events_hub::upgrader() { return impl_; }

void events_hub::publish(const state_event& e) { impl_->publish(e); }

std::size_t events_hub::open() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sockets.size();
}

response events_hub::check(const request& req) {
  if (req.method != "GET") return json_answer(405, R"({"error":"method not allowed"})");
  const std::string token(auth::session_cookie(req.field("cookie")));
  if (!impl_->accounts->signed_in(token)) return json_answer(403, R"({"error":"not signed in"})");
  // Only the host's own page: its Origin is the address it was loaded from, which the Host of
  // this request names (the router has checked that Host).
  if (req.field_count("origin") != 1 || req.field_count("host") != 1 ||
      req.field("origin") != "http://" + std::string(req.field("host")))
    return json_answer(403, R"({"error":"forbidden"})");
  if (!has_token(req.field("connection"), "upgrade") ||
      !beast::iequals(req.field("upgrade"), "websocket") || req.field("sec-websocket-key").empty() ||
      req.version != 11)
    return json_answer(400, R"({"error":"not a websocket request"})");
  if (req.field("sec-websocket-version") != "13") {
    response res = json_answer(426, R"({"error":"websocket version 13"})");
    res.set("Sec-WebSocket-Version", "13");
    return res;
  }
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->sockets.size() >= impl_->settings.in_all ||
        impl_->of_session(token) >= impl_->settings.per_session)
      return json_answer(429, R"({"error":"too many sockets"})");
  }
  response res;
  res.status = 101;
  return res;
}

}  // namespace host
