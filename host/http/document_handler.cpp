#include "http/document_handler.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/platform.hpp"
#include "store/json_check.hpp"

namespace host {

namespace fs = std::filesystem;
namespace pf = host::platform;

namespace {

constexpr std::string_view json_type = "application/json; charset=utf-8";

class document_file {
 public:
  document_file(std::string name, replace_hook before_replace)
      : name_(std::move(name)), before_replace_(std::move(before_replace)) {}

  response handle(const request& req) {
    const fs::path path = data_path(name_);
    if (req.method == "GET") return get(path);
    if (req.method == "POST") return post(path, req);
    return store_not_allowed();
  }

 private:
  response get(const fs::path& path) {
    response res;
    res.set("Cache-Control", "no-store");
    res.set("Content-Type", std::string(json_type));
    std::string bytes;
    pf::read_status status;
    {
      // Shared with other reads; a write waits, so a read never meets a half-replaced file.
      std::shared_lock lock(mutex_);
      status = pf::read_file(path, bytes);
    }
    if (status == pf::read_status::failed) return store_error(500, R"({"error":"read failed"})");
    if (status == pf::read_status::missing || !is_valid_json(bytes)) bytes = "null";
    res.body = std::move(bytes);
    return res;
  }

  response post(const fs::path& path, const request& req) {
    if (req.body_failed || !is_valid_json(req.body))
      return store_error(400, R"({"error":"invalid json"})");
    {
      // Every write of this document goes through the same temporary file: one at a time.
      std::unique_lock lock(mutex_);
      if (before_replace_) before_replace_(path);
      if (atomic_write(path, req.body)) return store_error(500, R"({"error":"save failed"})");
    }
    response res;
    res.set("Cache-Control", "no-store");
    res.set("Content-Type", std::string(json_type));
    res.body = std::string_view(R"({"ok":true})");
    return res;
  }

  std::string name_;
  replace_hook before_replace_;
  std::shared_mutex mutex_;
};

}  // namespace

response store_answer(std::string json) {
  response res;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  res.body = std::move(json);
  return res;
}

response store_error(unsigned status, std::string_view message) {
  response res = text_answer(status, message);
  res.set("Cache-Control", "no-store");
  return res;
}

response store_not_allowed() {
  response res;
  res.status = 405;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  return res;
}

handler json_file_handler(std::string file_name, replace_hook before_replace) {
  auto file = std::make_shared<document_file>(std::move(file_name), std::move(before_replace));
  return [file](const request& req) { return file->handle(req); };
}

}  // namespace host
