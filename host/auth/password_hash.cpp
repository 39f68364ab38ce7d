/*
 * Makes stored password hashes and checks passwords against them, in two text forms told apart by
 * their prefix. New hashes are Argon2id, whose encoded text carries its own salt and cost, so a
 * check needs nothing beside that text. verify_password sends text with the older prefix to a
 * salted SHA-256 comparison, hands Argon2id text to the library and refuses every other form. No
 * state is kept between calls.
 */
#include "auth/password_hash.hpp"

#include <argon2.h>

#include <array>

#include "platform/platform.hpp"

namespace host::auth {

namespace {

constexpr std::string_view legacy_prefix = "$sha256-salted$";
constexpr std::size_t salt_size = 16;
constexpr std::size_t digest_size = 32;

std::string hex(const std::array<unsigned char, 32>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Compares without stopping at the first difference, so the time does not tell where it is.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool verify_legacy(std::string_view encoded, std::string_view password) {
  // verify_password has already matched the prefix; on a text shorter than it, substr would throw.
  const std::string_view rest = encoded.substr(legacy_prefix.size());
  // The digest holds no '$', so the last one ends the salt: "a$b$<digest>" gives the salt "a$b"
  // even though the salt holds a '$' itself.
  const auto split = rest.rfind('$');
  if (split == std::string_view::npos) return false;
  std::string salted(rest.substr(0, split));
  salted.append(password);
  return same_text(hex(platform::sha256(salted)), rest.substr(split + 1));
}

}  // namespace

std::error_code hash_password(std::string_view password, std::string& encoded,
                              const argon2_cost& cost) {
  std::array<unsigned char, salt_size> salt{};
  if (auto ec = platform::random_bytes(salt.data(), salt.size())) return ec;
  const std::size_t length = argon2_encodedlen(cost.passes, cost.memory_kib, cost.lanes,
                                               salt_size, digest_size, Argon2_id);
  std::string out(length, '\0');
  const int result = argon2id_hash_encoded(cost.passes, cost.memory_kib, cost.lanes,
                                           password.data(), password.size(), salt.data(),
                                           salt.size(), digest_size, out.data(), out.size());
  // `encoded` is still untouched here, and the caller sees this one code for every library
  // failure.
  if (result != ARGON2_OK) return std::make_error_code(std::errc::not_enough_memory);
  // The buffer has room for the C terminator; cutting there keeps zero bytes out of the stored
  // text.
  out.resize(out.find('\0'));
  encoded = std::move(out);
  return {};
}

bool verify_password(std::string_view encoded, std::string_view password) {
  if (is_legacy_hash(encoded)) return verify_legacy(encoded, password);
  if (!encoded.starts_with("$argon2id$")) return false;
  const std::string text(encoded);  // the library wants a terminated string
  return argon2id_verify(text.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::string legacy_hash(std::string_view salt, std::string_view hex_digest) {
  std::string out(legacy_prefix);
  out.append(salt);
  out += '$';
  out.append(hex_digest);
  return out;
}

bool is_legacy_hash(std::string_view encoded) { return encoded.starts_with(legacy_prefix); }

}  // namespace host::auth
