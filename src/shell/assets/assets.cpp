/*
 * Finds a page asset by exact, case-sensitive path with a binary search over the embedded table.
 */
#include "shell/assets/assets.hpp"

#include <algorithm>

#include "shell/assets/embedded.hpp"

namespace quorvel::shell {

const Asset* FindAsset(std::string_view path) {
  if (path == "/") path = "/index.html";
  const auto assets = embeddedAssets();
  const auto it = std::ranges::lower_bound(assets, path, {}, &Asset::path);
  // The search stops at the first path not below the request, which may be a different asset.
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace quorvel::shell
