#pragma once

// The snapshot routes: /api/snapshots lists the snapshots (GET) or takes one now (POST), and
// /api/snapshots/<name> gives one snapshot's document back (GET).

#include <functional>
#include <memory>
#include <string>

#include "http/http_message.hpp"
#include "store/snapshot_store.hpp"

namespace host {

inline constexpr std::string_view snapshots_route = "/api/snapshots";

// Handler over `store`, whose forced snapshots are of `document_name` in the data folder, taken
// after `bring_up_to_date` has written out what the document's owner holds in memory only.
handler snapshot_handler(std::shared_ptr<snapshot_store> store, std::string document_name,
                         std::function<void()> bring_up_to_date = {});

}  // namespace host
