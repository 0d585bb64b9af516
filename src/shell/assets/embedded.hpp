#pragma once
// The assets the build embedded, sorted by path. Defined by the source that
// quorvel_embed_assets generates: the built page, or a placeholder page when
// the build leaves the page out.
#include <span>

#include "shell/assets/assets.hpp"

namespace quorvel::shell {

std::span<const Asset> embeddedAssets();

}  // namespace quorvel::shell
