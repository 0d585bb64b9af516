// Composer drafts: the page keeps its unfinished post here, one per brand, so
// that closing the window or a crash loses nothing.
#include "app/app.hpp"

namespace quorvel::app {

APIResult App::GetDraft(std::int64_t brandID) {
  auto draft = drafts_.Load(brandID);
  if (!draft) return failure(draft.error());
  return succeed(draft->value_or(Json()));
}

APIResult App::SaveDraft(std::int64_t brandID, const Json& draft) { return envelope(drafts_.Save(brandID, draft)); }

APIResult App::DeleteDraft(std::int64_t brandID) { return envelope(drafts_.Remove(brandID)); }

}  // namespace quorvel::app
