// What every handler reaches: the options, the database, the object store,
// the media tools and the service's own address.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "database.hpp"
#include "object_store.hpp"
#include "options.hpp"
#include "tools.hpp"

namespace quorvel::service {

struct Service {
  Options options;
  Database& db;
  ObjectStore& store;
  const MediaTools& tools;
  std::string origin;         // "http://127.0.0.1:<port>", known once bound
  std::string formKey;        // signs the web pages' form tokens; fresh each run
  std::function<void()> wakePublisher = [] {};

  std::string apiBase() const { return origin + "/api/v1"; }

  // Stored URLs are paths on this service ("/storage/..."); answers carry
  // them whole. Empty stays empty; a full URL stays as it is.
  std::string absolute(std::string_view stored) const {
    if (stored.empty() || stored.front() != '/') return std::string(stored);
    return origin + std::string(stored);
  }
};

}  // namespace quorvel::service
