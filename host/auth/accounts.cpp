/*
 * Keeps the user list in memory with users.json as its copy on disk, and ties it to the sessions,
 * the sign-in lock and the audit log. create, join and update follow one path: check the fields
 * and hash any password without holding mutex_ for writing, take the write lock, check again what
 * may have changed, alter the list, save it, and undo the alteration when the save fails. Sessions
 * and audit entries come after the lock is released. Callers get copies of users, not references
 * into the list. load() has to run first, or the service takes itself to have no users.
 */
#include "auth/accounts.hpp"

#include <algorithm>
#include <mutex>

namespace host::auth {

namespace {

// Cuts these four characters at the ends only. Text made of nothing else becomes empty, which the
// name checks in create, join and update refuse.
std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Characters of UTF-8 text: every byte that does not continue a character starts one.
std::size_t characters(std::string_view s) {
  // Continuation bytes have the form 10xxxxxx. For "é", stored as C3 A9, C3 & C0 is C0 and counts,
  // while A9 & C0 is 80 and does not: one character from two bytes.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Counted in characters, not bytes, so accented letters do not make a short password pass.
constexpr std::size_t min_password = 8;

account_result error_of(account_error e, std::string field = {}) {
  account_result r;
  r.error = e;
  r.field = std::move(field);
  return r;
}

}  // namespace

// settings_ is declared before the other members and so is built first. They read from it because
// the parameter has already been moved from.
accounts::accounts(accounts_settings settings)
    : settings_(std::move(settings)),
      sessions_(settings_.sessions),
      lock_(settings_.lock),
      audit_(settings_.folder) {}

void accounts::load() {
  std::unique_lock lock(mutex_);
  std::string text;
  const auto users_file = settings_.folder / "users.json";
  if (platform::read_file(users_file, text) == platform::read_status::ok) {
    (void)users_from_json(text, users_);
    return;
  }
  // An earlier version kept one account: it becomes the first owner, its password hash kept as it
  // is until the first sign-in. account.json itself stays as it was.
  if (platform::read_file(settings_.folder / "account.json", text) != platform::read_status::ok)
    return;
  auto owner = user_from_account(text);
  if (!owner) return;
  const millis now = settings_.now();
  owner->id = new_user_id(now);
  owner->created = iso_time(now);
  users_.push_back(std::move(*owner));
  if (save_locked()) users_.clear();  // tried again at the next start
}

bool accounts::has_users() const {
  std::shared_lock lock(mutex_);
  return !users_.empty();
}

std::optional<user> accounts::signed_in(std::string_view token) {
  // The session table is asked before mutex_ is taken. A session can name a user who is no longer
  // in the list; index_of then finds nothing and the caller sees nobody signed in.
  const auto id = sessions_.touch(token, settings_.now());
  if (!id) return std::nullopt;
  std::shared_lock lock(mutex_);
  const auto i = index_of(*id);
  if (!i) return std::nullopt;
  return users_[*i];
}

std::optional<user> accounts::session_user(std::string_view token) const {
  const auto id = sessions_.peek(token, settings_.now());
  if (!id) return std::nullopt;
  std::shared_lock lock(mutex_);
  const auto i = index_of(*id);
  if (!i) return std::nullopt;
  return users_[*i];
}

const std::string& accounts::decoy_hash() {
  // Made at the first need and kept, with the same cost setting as new passwords. The mutex keeps
  // two sign-ins from filling it at once; once it holds text it is not written again, so the
  // returned reference can be read after the mutex is released.
  std::lock_guard lock(decoy_mutex_);
  if (decoy_.empty()) (void)hash_password("not a password of anyone", decoy_, settings_.cost);
  return decoy_;
}

account_result accounts::sign_in(std::string_view mobile_in, std::string_view password) {
  const std::string mobile = trimmed(mobile_in);
  const millis now = settings_.now();
  // Asked before any hashing, so a locked number costs no password check and its answer does not
  // depend on the password.
  if (const millis wait = lock_.wait_for(mobile, now); wait > 0) {
    account_result r = error_of(account_error::locked);
    r.retry_after_ms = wait;
    return r;
  }
  // A copy, so that the slow password check runs without holding mutex_. The list may change in
  // the meantime.
  std::optional<user> found;
  {
    std::shared_lock lock(mutex_);
    for (const user& u : users_)
      if (u.mobile == mobile) {
        found = u;
        break;
      }
  }
  // An unknown number costs a hash as well, so the time does not tell which numbers exist.
  const bool right = found ? verify_password(found->hash, password)
                           : (verify_password(decoy_hash(), password), false);
  if (!right) {
    // Failures are counted by the number as trimmed, whether or not a user has it, so unknown
    // numbers lock in the same way as known ones.
    lock_.failed(mobile, now);
    audit_entry e;
    e.time = now;
    // For an unknown number the user fields stay empty, and the label below is the only trace of
    // what was tried.
    if (found) {
      e.user_id = found->id;
      e.user_name = found->name;
    }
    e.action = "sign-in-failed";
    e.collection = "users";
    e.label = mobile;
    (void)audit_.append({e});
    return error_of(account_error::wrong);
  }
  lock_.succeeded(mobile);
  if (is_legacy_hash(found->hash)) {
    // The first sign-in after the migration replaces the old fast hash.
    std::string fresh;
    // A zero error code means success. A failure here or in the save below does not stop the
    // sign-in: the old hash stays and the next sign-in tries again.
    if (!hash_password(password, fresh, settings_.cost)) {
      std::unique_lock lock(mutex_);
      // The lock was free during the hashing, so the user may have been removed or given another
      // password. Replacing the hash only if it is still the one verified keeps this step from
      // undoing a newer password.
      if (const auto i = index_of(found->id); i && users_[*i].hash == found->hash) {
        const std::string old = std::exchange(users_[*i].hash, fresh);
        if (save_locked()) users_[*i].hash = old;
      }
    }
  }
  account_result r;
  if (sessions_.open(found->id, now, r.token)) return error_of(account_error::failed);
  r.who = found;
  record(*found, "sign-in");
  return r;
}

void accounts::sign_out(std::string_view token) {
  // The user has to be looked up before the session is closed, since afterwards the token leads to
  // nobody. An unknown token leaves no audit entry.
  if (const auto who = signed_in(token)) record(*who, "sign-out");
  sessions_.close(token);
}

account_result accounts::create(const std::optional<user>& actor, const user_change& change,
                                bool from_loopback) {
  {
    // A first check that spares the cost of a hash for a caller who may not add users. It does not
    // settle the matter, as the lock is released again before the hashing.
    std::shared_lock lock(mutex_);
    if (users_.empty() ? !from_loopback : !(actor && actor->role == role::owner))
      return error_of(account_error::not_allowed);
  }
  user u;
  u.name = trimmed(change.name.value_or(""));
  u.mobile = trimmed(change.mobile.value_or(""));
  if (u.name.empty()) return error_of(account_error::bad_field, "name");
  if (!valid_mobile(u.mobile)) return error_of(account_error::bad_field, "mobile");
  if (!change.password || characters(*change.password) < min_password)
    return error_of(account_error::bad_field, "password");
  const auto r = role_from_name(change.role.value_or(""));
  // Without an actor the role may be missing, because the first user becomes an owner whatever was
  // asked.
  if (actor && !r) return error_of(account_error::bad_field, "role");
  if (hash_password(*change.password, u.hash, settings_.cost))
    return error_of(account_error::failed);

  const millis now = settings_.now();
  std::unique_lock lock(mutex_);
  // Decided again under the write lock: of two first-user requests running together, both can pass
  // the check above, but only one finds the list still empty here. The other then needs an owner
  // as actor and is refused.
  const bool first = users_.empty();
  if (first ? !from_loopback : !(actor && actor->role == role::owner))
    return error_of(account_error::not_allowed);
  // r has a value whenever it is read: a user who is not the first needs an actor, and with an
  // actor a missing role was refused above.
  u.role = first ? role::owner : *r;
  if (const account_error e = enrol_locked(u, now); e != account_error::none)
    return error_of(e, e == account_error::taken ? "mobile" : "");
  lock.unlock();
  account_result result;
  result.who = u;
  // Only the first user is signed in by being created; a user added by an owner gets no session
  // and the token stays empty.
  if (first && sessions_.open(u.id, now, result.token)) return error_of(account_error::failed);
  record(first ? u : *actor, "user-add", "users", u.id, u.name);
  if (first) record(u, "sign-in");
  return result;
}

// A new user with a mobile number nobody has yet, given an id and a time and kept in users.json;
// under the write lock. Nothing changes when it fails.
account_error accounts::enrol_locked(user& u, millis now) {
  // Numbers are compared through mobile_digits, not as typed. The check and the insertion share
  // one write lock, so two requests cannot both take the same number.
  for (const user& other : users_)
    if (mobile_digits(other.mobile) == mobile_digits(u.mobile)) return account_error::taken;
  // Set on the caller's object before it is copied into the list, so that the caller's result and
  // audit entry carry the same id as the stored user.
  u.id = new_user_id(now);
  u.created = iso_time(now);
  users_.push_back(u);
  if (save_locked()) {
    users_.pop_back();
    return account_error::failed;
  }
  return account_error::none;
}

// Takes the role as given and checks no actor, so the right to add this user has to be settled by
// the caller.
account_result accounts::join(const std::string& name_in, role r, const std::string& mobile_in,
                              const std::string& password) {
  user u;
  u.name = trimmed(name_in);
  u.mobile = trimmed(mobile_in);
  if (u.name.empty()) return error_of(account_error::bad_field, "name");
  if (!valid_mobile(u.mobile)) return error_of(account_error::bad_field, "mobile");
  if (characters(password) < min_password) return error_of(account_error::bad_field, "password");
  if (hash_password(password, u.hash, settings_.cost)) return error_of(account_error::failed);

  const millis now = settings_.now();
  std::unique_lock lock(mutex_);
  // An empty list is refused because the first user has to come through create, which asks for
  // loopback and makes an owner.
  if (users_.empty()) return error_of(account_error::not_allowed);
  u.role = r;
  if (const account_error e = enrol_locked(u, now); e != account_error::none)
    return error_of(e, e == account_error::taken ? "mobile" : "");
  lock.unlock();
  account_result result;
  if (sessions_.open(u.id, now, result.token)) return error_of(account_error::failed);
  result.who = u;
  record(u, "pair", "users", u.id, u.name);
  record(u, "sign-in");
  return result;
}

std::vector<user> accounts::list() const {
  std::shared_lock lock(mutex_);
  return users_;
}

account_result accounts::update(const user& actor, std::string_view token, std::string_view id,
                                const user_change& change) {
  const bool self = actor.id == id;
  const bool owner = actor.role == role::owner;
  // Anyone but an owner may change only their own password; a request that also carries a name,
  // role or mobile number is refused whole.
  if (!owner && (!self || change.name || change.role || change.mobile))
    return error_of(account_error::not_allowed);
  std::optional<std::string> name;
  if (change.name) {
    name = trimmed(*change.name);
    if (name->empty()) return error_of(account_error::bad_field, "name");
  }
  std::optional<role> new_role;
  if (change.role) {
    new_role = role_from_name(*change.role);
    if (!new_role) return error_of(account_error::bad_field, "role");
  }
  std::string fresh_hash;
  if (change.password) {
    if (characters(*change.password) < min_password)
      return error_of(account_error::bad_field, "password");
    // One's own password is changed by knowing the present one, whoever one is.
    if (self) {
      std::string stored;
      {
        // The stored hash is copied out so that the check of the present password runs without the
        // lock.
        std::shared_lock lock(mutex_);
        const auto i = index_of(id);
        if (!i) return error_of(account_error::not_found);
        stored = users_[*i].hash;
      }
      if (!change.current_password || !verify_password(stored, *change.current_password))
        return error_of(account_error::bad_field, "currentPassword");
    }
    if (hash_password(*change.password, fresh_hash, settings_.cost))
      return error_of(account_error::failed);
  }

  std::unique_lock lock(mutex_);
  // Looked up afresh, since users may have been removed while the hashes were computed and
  // positions may have shifted.
  const auto i = index_of(id);
  if (!i) return error_of(account_error::not_found);
  user& target = users_[*i];
  // With one owner, making that owner a storekeeper is refused; with two, either may be changed.
  // Giving an owner the owner role again passes.
  if (new_role && target.role == role::owner && *new_role != role::owner && owners() == 1)
    return error_of(account_error::last_owner);
  // Serves twice: to undo the change if the save fails, and to tell below whether the role really
  // changed.
  const user before = target;
  if (name) target.name = *name;
  if (new_role) target.role = *new_role;
  if (!fresh_hash.empty()) target.hash = fresh_hash;
  if (save_locked()) {
    target = before;
    return error_of(account_error::failed);
  }
  // target refers into users_ and must not be used once the lock is released, so the result and
  // the audit entries use this copy.
  const user after = target;
  lock.unlock();
  // Setting the role a user already has ends no session, and neither does a new name.
  const bool ends_sessions = !fresh_hash.empty() || (new_role && *new_role != before.role);
  if (ends_sessions) sessions_.close_user(id, token);
  if (!fresh_hash.empty()) record(actor, "user-password", "users", after.id, after.name);
  if (name || new_role) record(actor, "user-change", "users", after.id, after.name);
  account_result result;
  result.who = after;
  return result;
}

account_result accounts::remove(const user& actor, std::string_view id) {
  if (actor.role != role::owner) return error_of(account_error::not_allowed);
  std::unique_lock lock(mutex_);
  const auto i = index_of(id);
  if (!i) return error_of(account_error::not_found);
  if (users_[*i].role == role::owner && owners() == 1) return error_of(account_error::last_owner);
  const user gone = users_[*i];
  users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(*i));
  if (save_locked()) {
    // The write lock is still held, so the index is still right and the user returns to the same
    // place in the list.
    users_.insert(users_.begin() + static_cast<std::ptrdiff_t>(*i), gone);
    return error_of(account_error::failed);
  }
  lock.unlock();
  sessions_.close_user(id);
  record(actor, "user-remove", "users", gone.id, gone.name);
  account_result result;
  result.who = gone;
  return result;
}

void accounts::record(const user& who, std::string action, std::string collection,
                      std::string id, std::string label) {
  audit_entry e;
  e.time = settings_.now();
  e.user_id = who.id;
  e.user_name = who.name;
  e.action = std::move(action);
  e.collection = std::move(collection);
  e.id = std::move(id);
  e.label = std::move(label);
  (void)audit_.append({e});
}

// Writes the whole list each time. A set error code means failure, on which the callers put users_
// back as it was.
std::error_code accounts::save_locked() {
  return settings_.write_file(settings_.folder / "users.json", users_to_json(users_));
}

// The caller must hold mutex_, and the index is good only until it is released.
std::optional<std::size_t> accounts::index_of(std::string_view id) const {
  for (std::size_t i = 0; i < users_.size(); ++i)
    if (users_[i].id == id) return i;
  return std::nullopt;
}

std::size_t accounts::owners() const {
  return static_cast<std::size_t>(
      std::count_if(users_.begin(), users_.end(), [](const user& u) { return u.role == role::owner; }));
}

}  // namespace host::auth
