#pragma once

// Password hashes of the users: Argon2id in its standard encoded form ($argon2id$v=19$m=...), and
// the salted SHA-256 of the single account of earlier versions, which a migrated owner keeps
// until the first sign-in replaces it.

#include <string>
#include <string_view>
#include <system_error>

namespace host::auth {

// The cost of a new hash: 19 MiB of memory, two passes, one lane.
struct argon2_cost {
  unsigned memory_kib = 19 * 1024;
  unsigned passes = 2;
  unsigned lanes = 1;
};

// A new Argon2id hash of `password` with a fresh 16-byte salt from the system.
std::error_code hash_password(std::string_view password, std::string& encoded,
                              const argon2_cost& cost = {});

// Whether `password` matches `encoded`: an Argon2id hash, or a legacy one (see legacy_hash).
bool verify_password(std::string_view encoded, std::string_view password);

// The stored form of an earlier account's hash: the SHA-256 of the salt's bytes followed directly
// by the password's, as 64 lower-case hex digits.
std::string legacy_hash(std::string_view salt, std::string_view hex_digest);
bool is_legacy_hash(std::string_view encoded);

}  // namespace host::auth
