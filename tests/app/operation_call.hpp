#pragma once
// Runs one operation as a transport does, through the operation table, and
// reads the envelope it wrote back into an APIResult.
#include <string_view>

#include "app/app.hpp"
#include "app/operations.hpp"

namespace quorvel::testing {

inline app::APIResult callOperation(app::App& app, std::string_view name, const Json& args = Json::array()) {
  auto written = app::makeOperationTable(app).call(name, args);
  if (!written) return app::failure(written.error());
  auto result = fromJson<app::APIResult>(*written);
  if (!result) return app::failure(result.error());
  return std::move(*result);
}

}  // namespace quorvel::testing
