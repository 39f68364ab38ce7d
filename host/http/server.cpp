#include "http/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "http/connection_table.hpp"
#include "http/request_reader.hpp"
#include "http/upgrade.hpp"
#include "platform/platform.hpp"
#include "store/files.hpp"

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr auto header_deadline = 5s;
// A body nobody reads is drained up to this much to keep the connection; beyond it we close.
constexpr std::size_t unread_body_drain = 256 * 1024;
constexpr std::size_t read_chunk = 64 * 1024;
// A body sink is handed what has come in steps of at least this much.
constexpr std::size_t sink_step = 1024 * 1024;

// "Date" value, formatted once a second per thread.
std::string_view http_date() {
  thread_local std::time_t cached_at = 0;
  thread_local char text[40] = {};
  const std::time_t now = std::time(nullptr);
  if (now != cached_at) {
    cached_at = now;
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  }
  return text;
}

// Writes the status line and fields into `head`, whose storage the connection keeps.
void serialize_head(std::string& head, const response& res, std::size_t content_length, bool close,
                    bool keep_alive_10) {
  head.clear();
  head += "HTTP/1.1 ";
  head += std::to_string(res.status);
  head += ' ';
  head += reason_phrase(res.status);
  head += "\r\n";
  for (const auto& [name, value] : res.fields) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  // A 304 has no body, and a length in it would have to be that of the file it stands for.
  if (res.status != 304) {
    head += "Content-Length: ";
    head += std::to_string(content_length);
    head += "\r\n";
  }
  head += "Date: ";
  head += http_date();
  head += "\r\n";
  if (close) head += "Connection: close\r\n";
  else if (keep_alive_10) head += "Connection: keep-alive\r\n";
  head += "\r\n";
}

asio::awaitable<response> run_handler(const handler* target, const request* req) {
  co_return (*target)(*req);
}

using file_strand = asio::strand<asio::thread_pool::executor_type>;

// File work runs on a small worker pool, never on the threads that serve connections, and each
// blocking handler (one per document) has a strand of its own on it: the work of one document
// runs one request at a time and waits in that strand's queue without holding a worker, so a
// queue of saves of one document never holds up a read or a save of the other.
class file_work {
 public:
  file_strand strand_for(const handler* target) {
    std::lock_guard lock(mutex_);
    auto it = strands_.find(target);
    if (it == strands_.end()) it = strands_.emplace(target, asio::make_strand(pool_)).first;
    return it->second;
  }

 private:
  asio::thread_pool pool_{2};
  std::mutex mutex_;
  std::unordered_map<const handler*, file_strand> strands_;
};

response too_large() {
  response res = text_answer(413, R"({"error":"too large"})");
  res.set("Cache-Control", "no-store");
  res.close = true;
  return res;
}

class session {
 public:
  session(tcp::socket socket, std::shared_ptr<const router> routes, file_work& files,
          connection_table& connections, const server_settings& settings,
          connection_upgrade* upgrade, connection_table::tag from)
      : stream_(std::move(socket)),
        routes_(std::move(routes)),
        upgrade_(upgrade),
        files_(files),
        connections_(connections),
        settings_(settings),
        from_(from) {
    beast::error_code ec;
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec && peer.address().is_v4()) {
      const auto b = peer.address().to_v4().to_bytes();
      peer_ = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
              "." + std::to_string(b[3]);
    }
  }

  ~session() { connections_.remove(id_); }

  // Enters the connection in the table, with a way to close it from another thread while idle,
  // and one to end it whatever it is doing.
  void enter(const std::shared_ptr<session>& self) {
    auto on_own_thread = [weak = std::weak_ptr(self), ex = stream_.get_executor()](auto step) {
      return [weak, ex, step] {
        asio::post(ex, [weak, step] {
          if (auto s = weak.lock()) ((*s).*step)();
        });
      };
    };
    id_ = connections_.add(on_own_thread(&session::close_if_idle), from_,
                           on_own_thread(&session::end_now));
  }

  asio::awaitable<void> run() {
    // The first request's header deadline counts from the accept.
    auto deadline = std::chrono::steady_clock::now() + header_deadline;
    for (bool first = true;; first = false) {
      if (!first) {
        if (buffer_.size() == 0) {
          // A kept-alive connection waits for its next request for the idle time, and meanwhile
          // may be closed to make room for new connections.
          if (buffer_.capacity() > 2 * read_chunk) buffer_.shrink_to_fit();
          idle_ = true;
          connections_.set_idle(id_);
          stream_.expires_after(settings_.idle_timeout);
          const bool more = co_await read_more();
          if (!more) co_return;
        }
        deadline = std::chrono::steady_clock::now() + header_deadline;
      }
      const bool keep_going = co_await serve_one(deadline);
      if (!keep_going) co_return;
    }
  }

 private:
  // A request has begun: the connection is no longer one that may be closed to make room. False
  // when it was already chosen to close.
  bool begin_request() {
    if (!idle_) return true;
    idle_ = false;
    return connections_.set_busy(id_);
  }

  void close_if_idle() {
    if (idle_) stream_.close();
  }

  void end_now() { stream_.close(); }

  // Answers a request that cannot be read with 431 or 400 and ends the connection.
  asio::awaitable<bool> refuse(request_reader::result why) {
    const response refusal = why == request_reader::result::too_large
                                 ? text_answer(431, "431 Request Header Fields Too Large")
                                 : text_answer(400, "400 Bad Request");
    if (co_await write_response(refusal, false, true, false)) co_await linger_close();
    co_return false;
  }

  asio::awaitable<bool> read_more() {
    // No structured bindings across co_await: GCC 12 miscompiles them in optimised builds.
    const std::tuple<beast::error_code, std::size_t> got =
        co_await stream_.async_read_some(buffer_.prepare(read_chunk), use_tuple);
    if (std::get<0>(got)) co_return false;
    buffer_.commit(std::get<1>(got));
    co_return true;
  }

  std::string_view buffered() const {
    auto d = buffer_.data();
    return {static_cast<const char*>(d.data()), d.size()};
  }

  // Reads, answers and finishes one request; false when the connection is to end.
  asio::awaitable<bool> serve_one(std::chrono::steady_clock::time_point deadline) {
    request_reader reader;
    for (;;) {
      if (buffer_.size() != 0 && !begin_request()) co_return false;
      std::size_t used = 0;
      auto result = reader.parse_header(buffered(), used);
      buffer_.consume(used);
      if (result == request_reader::result::done) break;
      if (result != request_reader::result::need_more) co_return co_await refuse(result);
      // Header lines not complete within the deadline: close without an answer.
      stream_.expires_at(deadline);
      const bool more = co_await read_more();
      if (!more) co_return false;
    }
    stream_.expires_never();  // no time limit on the answer

    request req;
    reader.header_into(req);
    req.from_loopback = from_ == connection_table::tag::loopback;
    req.peer_address = peer_;
    const bool head = req.method == "HEAD";
    bool close = !reader.keep_alive();
    const bool keep_alive_10 = req.version == 10 && !close;

    auto d = routes_->decide(req);
    if (!reader.body_done()) {
      const bool wants = d.target && d.wants_body;
      const auto announced = reader.content_length();
      if (d.answer && d.answer->close) {
        // A refusal ends the connection: its body is not read at all.
      } else if (wants && d.refuse_over_limit && announced && *announced > d.body_limit) {
        // Refused before a byte of it is read (and before a 100-continue client sends it).
        d.answer = too_large();
        close = true;
      } else if (!wants && reader.expects_continue()) {
        close = true;  // the client has not sent the body and need not: answer, then close
      } else {
        if (wants && reader.expects_continue())
          co_await write_raw("HTTP/1.1 100 Continue\r\n\r\n");
        reader.set_body_limit(wants ? d.body_limit : unread_body_drain, wants);
        if (wants && d.sink) req.sink = (*d.sink)(req);
        auto outcome = co_await read_body(reader, req.sink, d.target);
        if (outcome == body_outcome::lost) co_return false;
        if (outcome == body_outcome::too_large)
          co_return co_await refuse(request_reader::result::too_large);
        if (outcome == body_outcome::malformed) {
          req.body_failed = true;
          close = true;
        }
        if (reader.body_cut()) {
          close = true;  // the rest of the body is not read
          req.body_cut = true;
          if (wants && d.refuse_over_limit) d.answer = too_large();
        }
        if (wants && !req.sink) req.body = reader.take_body();
      }
    }

    response res;
    if (d.answer) {
      res = std::move(*d.answer);
    } else if (d.blocking) {
      res = co_await asio::co_spawn(files_.strand_for(d.target), run_handler(d.target, &req),
                                    asio::use_awaitable);
    } else {
      res = (*d.target)(req);
    }
    req.sink.reset();  // its temporary file goes now, not when the connection ends
    if (res.status == 101) {
      // The connection leaves HTTP (a WebSocket) and ends with it.
      if (upgrade_) co_await upgrade_->run(stream_, buffer_, req);
      stream_.close();
      co_return false;
    }
    close = close || res.close;
    const bool sent = co_await write_response(res, head, close, keep_alive_10);
    if (!sent) co_return false;
    if (close) {
      co_await linger_close();
      co_return false;
    }
    co_return true;
  }

  enum class body_outcome { complete, malformed, too_large, lost };

  // Reads the body. A sink is handed each step of it as it comes, and the rest at the end: it
  // looks at the piece here, then takes it on the handler's strand, where the file work runs
  // while this goes on reading.
  asio::awaitable<body_outcome> read_body(request_reader& reader,
                                          const std::shared_ptr<body_sink>& sink,
                                          const handler* target) {
    auto hand_over = [&] {
      std::string piece = reader.take_body(sink_step + read_chunk);
      sink->look(piece);
      asio::post(files_.strand_for(target),
                 [sink, piece = std::move(piece)]() mutable { sink->take(std::move(piece)); });
    };
    body_outcome outcome = body_outcome::complete;
    for (;;) {
      std::size_t used = 0;
      auto result = reader.parse_body(buffered(), used);
      buffer_.consume(used);
      if (result == request_reader::result::done) break;
      if (result == request_reader::result::too_large) co_return body_outcome::too_large;
      if (result != request_reader::result::need_more) {
        outcome = body_outcome::malformed;
        break;
      }
      if (sink && reader.body_so_far().size() >= sink_step) hand_over();
      // A body may take long in all, but not a long silence.
      stream_.expires_after(settings_.body_timeout);
      const bool more = co_await read_more();
      if (!more) co_return body_outcome::lost;
    }
    if (sink) hand_over();
    stream_.expires_never();
    co_return outcome;
  }

  asio::awaitable<bool> write_raw(std::string_view bytes) {
    const std::tuple<beast::error_code, std::size_t> wrote =
        co_await asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()), use_tuple);
    co_return !std::get<0>(wrote);
  }

  asio::awaitable<bool> write_response(const response& res, bool head, bool close,
                                       bool keep_alive_10) {
    const std::string_view body = res.body_bytes();
    serialize_head(head_, res, body.size(), close, keep_alive_10);
    std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                              asio::buffer(body.data(), head ? 0 : body.size())};
    const std::tuple<beast::error_code, std::size_t> wrote =
        co_await asio::async_write(stream_, buffers, use_tuple);
    co_return !std::get<0>(wrote);
  }

  // Half-closes, then drains what the client still sends for a moment, so that closing with
  // unread input does not reset the connection before the client has read the answer.
  asio::awaitable<void> linger_close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(2s);
    std::size_t drained = 0;
    while (drained < 64 * 1024 * 1024) {
      buffer_.consume(buffer_.size());
      const std::tuple<beast::error_code, std::size_t> got =
          co_await stream_.async_read_some(buffer_.prepare(read_chunk), use_tuple);
      if (std::get<0>(got)) break;
      drained += std::get<1>(got);
    }
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string head_;  // the answer's header block, kept between answers
  std::shared_ptr<const router> routes_;
  connection_upgrade* upgrade_;
  file_work& files_;
  connection_table& connections_;
  const server_settings& settings_;
  connection_table::id id_ = 0;
  bool idle_ = true;  // no request has begun since the accept or the last answer
  connection_table::tag from_;  // the listener it came in on
  std::string peer_;
};

// Keeps the session alive in the coroutine's own frame for as long as it runs.
asio::awaitable<void> run_session(std::shared_ptr<session> s) { co_await s->run(); }

}  // namespace

// Each io_context runs on one thread of its own, and a connection stays on the io_context it was
// accepted on: its steps never run at the same time, so it needs no strand, and the threads share
// no queue or lock with each other.
struct http_server::impl {
  impl(unsigned p, server_settings s)
      : port(p),
        settings(s),
        contexts(make_contexts()),
        acceptor(std::make_shared<tcp::acceptor>(*contexts.front())) {}

  static std::vector<std::unique_ptr<asio::io_context>> make_contexts() {
    std::vector<std::unique_ptr<asio::io_context>> made;
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) made.push_back(std::make_unique<asio::io_context>(1));
    return made;
  }

  asio::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> listener,
                                    connection_table::tag from) {
    for (;;) {
      // New connections take turns over the io_contexts.
      asio::io_context& home = *contexts[accepted_count++ % contexts.size()];
      std::tuple<beast::error_code, tcp::socket> accepted =
          co_await listener->async_accept(home, use_tuple);
      if (const auto ec = std::get<0>(accepted)) {
        if (!listener->is_open()) co_return;  // a network listener that was closed
        // Out of descriptors after all (files of the document store count too): close some idle
        // connections. Either way pause, and go on accepting.
        if (ec == asio::error::no_descriptors) {
          const std::size_t open = connections.open();
          connections.make_room(open - std::min(open, std::max<std::size_t>(8, open / 16)));
        }
        asio::steady_timer pause(*contexts.front(), 50ms);
        co_await pause.async_wait(use_tuple);
        continue;
      }
      // Near the descriptor limit the longest-idle connections make room for the new one.
      if (max_connections) connections.make_room(*max_connections - 1);
      tcp::socket socket = std::move(std::get<1>(accepted));
      auto ex = socket.get_executor();
      auto s = std::make_shared<session>(std::move(socket), routes, files, connections, settings,
                                         upgrade.get(), from);
      s->enter(s);
      asio::co_spawn(ex, run_session(std::move(s)), [](std::exception_ptr) {
        // A connection that fails ends alone; the service goes on.
      });
    }
  }

  // Closes listeners on the thread that accepts on them, and waits until it has.
  void close_listeners(std::vector<std::shared_ptr<tcp::acceptor>> listeners) {
    if (listeners.empty()) return;
    auto close_all = [&listeners] {
      for (auto& l : listeners) {
        beast::error_code ec;
        l->close(ec);
      }
    };
    if (threads.empty()) {
      close_all();  // not serving yet: nothing else touches them
      return;
    }
    std::promise<void> closed;
    asio::post(*contexts.front(), [&] {
      close_all();
      closed.set_value();
    });
    closed.get_future().wait();
  }

  // How many connections may be open at once: the descriptor limit less some for the listener,
  // the threads' own and the document files. Nothing when the system sets no limit.
  static std::optional<std::size_t> connection_limit() {
    const auto descriptors = platform::descriptor_limit();
    if (!descriptors) return std::nullopt;
    const std::size_t reserve = std::max<std::size_t>(16, *descriptors / 8);
    return *descriptors > reserve + 1 ? *descriptors - reserve : 1;
  }

  unsigned port;
  server_settings settings;
  std::optional<std::size_t> max_connections = connection_limit();
  connection_table connections;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::shared_ptr<tcp::acceptor> acceptor;
  std::size_t accepted_count = 0;
  file_work files;
  std::shared_ptr<const router> routes;
  std::shared_ptr<connection_upgrade> upgrade;
  std::vector<std::thread> threads;
  std::mutex network_mutex;  // over network_listeners, and the calls that open or close them
  // Counts the network's switches, so that a late close of its connections after a grace does not
  // end those of a network listener opened again meanwhile.
  std::atomic<std::uint64_t> network_turn{0};
  std::map<std::string, std::shared_ptr<tcp::acceptor>> network_listeners;  // by address
};

namespace {

// Claims `endpoint` for `listener` and starts listening.
beast::error_code open_listener(tcp::acceptor& listener, const tcp::endpoint& endpoint) {
  beast::error_code ec;
  listener.open(endpoint.protocol(), ec);
  if (ec) return ec;
#ifdef _WIN32
  // Windows would let a second listener share the port with SO_REUSEADDR; exclusive use keeps
  // the port a reliable single-instance guard.
  using exclusive = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  listener.set_option(exclusive(true), ec);
#else
  // On POSIX this only allows binding while old connections linger in TIME_WAIT.
  listener.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  listener.bind(endpoint, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    listener.close(ignored);
  }
  return ec;
}

}  // namespace

http_server::http_server(unsigned port, server_settings settings)
    : impl_(std::make_unique<impl>(port, settings)) {}

http_server::~http_server() {
  for (auto& c : impl_->contexts) c->stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
}

std::error_code http_server::bind() {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(impl_->port));
  return open_listener(*impl_->acceptor, endpoint);
}

std::error_code http_server::listen_on_network(const std::vector<std::string>& addresses) {
  std::lock_guard lock(impl_->network_mutex);
  auto& listening = impl_->network_listeners;
  std::vector<std::pair<std::string, std::shared_ptr<tcp::acceptor>>> added;
  for (const auto& address : addresses) {
    if (listening.contains(address)) continue;
    beast::error_code ec;
    const auto ip = asio::ip::make_address_v4(address, ec);
    auto listener = std::make_shared<tcp::acceptor>(*impl_->contexts.front());
    if (!ec) ec = open_listener(*listener, tcp::endpoint(ip, static_cast<unsigned short>(impl_->port)));
    if (ec) {
      // Not accepting yet: closed here, on this thread.
      beast::error_code ignored;
      for (auto& [_, l] : added) l->close(ignored);
      return ec;
    }
    added.emplace_back(address, std::move(listener));
  }
  std::vector<std::shared_ptr<tcp::acceptor>> gone;
  for (auto it = listening.begin(); it != listening.end();) {
    if (std::find(addresses.begin(), addresses.end(), it->first) != addresses.end()) {
      ++it;
      continue;
    }
    gone.push_back(std::move(it->second));
    it = listening.erase(it);
  }
  impl_->close_listeners(std::move(gone));
  if (!added.empty()) ++impl_->network_turn;
  for (auto& [address, listener] : added) {
    asio::co_spawn(*impl_->contexts.front(),
                   impl_->accept_loop(listener, connection_table::tag::network), asio::detached);
    listening.emplace(address, std::move(listener));
  }
  return {};
}

void http_server::close_network(std::chrono::milliseconds grace) {
  std::lock_guard lock(impl_->network_mutex);
  std::vector<std::shared_ptr<tcp::acceptor>> gone;
  for (auto& [_, listener] : impl_->network_listeners) gone.push_back(std::move(listener));
  impl_->network_listeners.clear();
  impl_->close_listeners(std::move(gone));
  if (grace <= std::chrono::milliseconds::zero() || impl_->threads.empty()) {
    impl_->connections.close_tagged(connection_table::tag::network);
    return;
  }
  const auto turn = ++impl_->network_turn;
  auto timer = std::make_shared<asio::steady_timer>(*impl_->contexts.front(), grace);
  timer->async_wait([timer, turn, impl = impl_.get()](beast::error_code) {
    if (impl->network_turn == turn) impl->connections.close_tagged(connection_table::tag::network);
  });
}

void http_server::start(std::shared_ptr<const router> routes,
                        std::shared_ptr<connection_upgrade> upgrade) {
  impl_->routes = std::move(routes);
  impl_->upgrade = std::move(upgrade);
  asio::co_spawn(*impl_->contexts.front(),
                 impl_->accept_loop(impl_->acceptor, connection_table::tag::loopback),
                 asio::detached);
  for (auto& c : impl_->contexts) {
    impl_->threads.emplace_back([context = c.get()] {
      // Kept running while it has no connection yet.
      auto work = asio::make_work_guard(*context);
      for (;;) {
        try {
          context->run();
          return;
        } catch (...) {
          // A handler threw past its connection; keep serving the others.
        }
      }
    });
  }
}

void http_server::join() {
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
}

}  // namespace host
