#pragma once
// The assets the build embedded, sorted by path. Defined by the source that
// quorvel_embed_assets generates from the built page.
#include <span>

#include "shell/assets/assets.hpp"

namespace quorvel::shell {

std::span<const Asset> embeddedAssets();

}  // namespace quorvel::shell
