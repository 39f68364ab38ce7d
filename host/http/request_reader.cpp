#include "http/request_reader.hpp"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace host {

namespace http = boost::beast::http;
namespace asio = boost::asio;
using boost::beast::error_code;

namespace {

// A body that keeps (or drops) at most `cap` bytes and reports a cut beyond that, so that a
// document larger than the store's limit is read only as far as the limit.
struct capped_body {
  struct value_type {
    std::string data;
    std::size_t cap = 0;
    std::size_t expected = 0;  // the announced length within the cap; the cap when none was
    std::size_t seen = 0;
    bool keep = false;
    bool cut = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    // Nothing is reserved here: an announced length is only a promise, and many uploads that
    // announce the limit and send nothing must not hold the limit each. The storage grows as the
    // bytes arrive, never past the announced length (or the cap).
    void init(const boost::optional<std::uint64_t>& length, error_code& ec) {
      body_.expected = length
                           ? static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.cap))
                           : body_.cap;
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (auto b : boost::beast::buffers_range_ref(buffers)) {
        const std::size_t room = body_.cap - body_.seen;
        const std::size_t n = std::min(room, b.size());
        if (body_.keep) append(static_cast<const char*>(b.data()), n);
        body_.seen += n;
        taken += n;
        if (n < b.size()) {
          body_.cut = true;
          ec = http::error::body_limit;
          return taken;
        }
      }
      return taken;
    }

    void finish(error_code& ec) { ec = {}; }

   private:
    void append(const char* bytes, std::size_t n) {
      std::string& data = body_.data;
      const std::size_t needed = data.size() + n;
      if (needed > data.capacity()) {
        // Doubling keeps the copies linear in the body's size. A fresh string takes the new size
        // exactly, where reserve() on a full one may round it up past the announced length.
        std::string grown;
        grown.reserve(std::max(needed, std::min(body_.expected, 2 * data.capacity())));
        grown.append(data);
        data.swap(grown);
      }
      data.append(bytes, n);
    }

    value_type& body_;
  };
};

}  // namespace

struct request_reader::impl {
  http::request_parser<capped_body> parser;
  std::size_t header_bytes = 0;
  std::size_t header_fields = 0;
  // Chunk extensions and trailers are header-like text that Beast holds in memory without a
  // limit of its own; they count against the header limit together with the header block.
  std::size_t extension_bytes = 0;
  std::function<void(std::uint64_t, boost::beast::string_view, error_code&)> on_chunk_header =
      [this](std::uint64_t, boost::beast::string_view extensions, error_code& ec) {
        extension_bytes += extensions.size();
        if (header_bytes + extension_bytes > header_block_limit) ec = http::error::header_limit;
      };

  // Bytes of the trailer fields, which Beast adds to the header's fields once the body is read.
  std::size_t trailer_bytes() const {
    std::size_t bytes = 0, index = 0;
    for (const auto& f : parser.get()) {
      if (index++ >= header_fields) bytes += f.name_string().size() + f.value().size() + 4;
    }
    return bytes;
  }
};

request_reader::request_reader() : impl_(std::make_unique<impl>()) {
  impl_->parser.header_limit(static_cast<std::uint32_t>(header_block_limit));
  impl_->parser.body_limit(boost::none);  // our body type does the cutting
  impl_->parser.eager(false);             // stop after the header
  impl_->parser.on_chunk_header(impl_->on_chunk_header);
}

request_reader::~request_reader() = default;

request_reader::result request_reader::parse_header(std::string_view data, std::size_t& used) {
  used = 0;
  error_code ec;
  try {
    used = impl_->parser.put(asio::buffer(data.data(), data.size()), ec);
  } catch (const std::length_error&) {
    // Beast keeps header fields with 16-bit offsets and throws for a field near 64 KiB.
    return result::too_large;
  }
  // Beast consumes the start line and each complete field as it goes, and checks its own limit
  // only against the bytes it has not consumed yet; the limit on the whole block is counted here.
  impl_->header_bytes += used;
  if (ec == http::error::header_limit) return result::too_large;
  if (ec && ec != http::error::need_more) return result::bad_request;
  if (!impl_->parser.is_header_done()) {
    // Everything not yet consumed belongs to the unfinished header.
    return impl_->header_bytes + (data.size() - used) > header_block_limit ? result::too_large
                                                                           : result::need_more;
  }
  if (impl_->header_bytes > header_block_limit) return result::too_large;
  const auto& msg = impl_->parser.get();
  impl_->header_fields = static_cast<std::size_t>(std::distance(msg.begin(), msg.end()));
  return result::done;
}

void request_reader::header_into(request& req) const {
  const auto& msg = impl_->parser.get();
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  req.version = msg.version();
  req.fields.clear();
  req.fields.reserve(static_cast<std::size_t>(std::distance(msg.begin(), msg.end())));
  for (const auto& f : msg) {
    std::string name(f.name_string());
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    req.fields.emplace_back(std::move(name), std::string(f.value()));
  }
}

bool request_reader::keep_alive() const { return impl_->parser.keep_alive(); }

bool request_reader::expects_continue() const {
  const auto& msg = impl_->parser.get();
  auto it = msg.find(http::field::expect);
  if (it == msg.end()) return false;
  std::string_view v = it->value();
  return v.size() == 12 && std::equal(v.begin(), v.end(), "100-continue", [](char a, char b) {
           return (a | 0x20) == b || a == b;
         });
}

bool request_reader::body_done() const { return impl_->parser.is_done(); }

void request_reader::set_body_limit(std::size_t cap, bool keep) {
  auto& body = impl_->parser.get().body();
  body.cap = cap;
  body.keep = keep;
  impl_->parser.eager(true);
}

request_reader::result request_reader::parse_body(std::string_view data, std::size_t& used) {
  used = 0;
  auto& p = impl_->parser;
  while (!p.is_done()) {
    error_code ec;
    std::size_t n = 0;
    try {
      n = p.put(asio::buffer(data.data() + used, data.size() - used), ec);
    } catch (const std::length_error&) {
      return result::too_large;  // a trailer field too large for Beast
    }
    used += n;
    if (p.get().body().cut) return result::done;
    if (ec == http::error::need_more) {
      // Bytes left over belong to a chunk header or the trailers, which Beast takes only whole:
      // they wait in the caller's buffer, so they must stay within the header limit too.
      const std::size_t pending = data.size() - used;
      if (impl_->header_bytes + impl_->extension_bytes + pending > header_block_limit)
        return result::too_large;
      return result::need_more;
    }
    if (ec == http::error::header_limit) return result::too_large;
    if (ec) return result::bad_request;
    if (n == 0) break;
  }
  if (!p.is_done()) return result::need_more;
  if (p.chunked() &&
      impl_->header_bytes + impl_->extension_bytes + impl_->trailer_bytes() > header_block_limit)
    return result::too_large;
  return result::done;
}

bool request_reader::body_cut() const { return impl_->parser.get().body().cut; }

std::string_view request_reader::body_so_far() const { return impl_->parser.get().body().data; }

std::string request_reader::take_body(std::size_t room_after) {
  std::string body;
  std::string& data = impl_->parser.get().body().data;
  body.swap(data);  // the reader goes on with a fresh one
  if (room_after) data.reserve(room_after);
  return body;
}

std::optional<std::uint64_t> request_reader::content_length() const {
  const auto length = impl_->parser.content_length();
  if (!length) return std::nullopt;
  return *length;
}

}  // namespace host
