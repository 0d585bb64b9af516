/*
 * Lists the brands a user belongs to, shows one of them and switches the active one. Access is
 * decided by the join with brand_members in the queries, so a handler that takes a brand id from
 * the client goes through memberBrand first.
 */
#include "accounts.hpp"
#include "records.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace {

// Gives nullopt both for a brand that does not exist and for one the user is not a member of, so
// callers answer 403 in either case and do not tell which it was.
std::optional<Json> memberBrand(Call& call, int64_t brand) {
  auto st = call.svc.db.query(std::string(kBrandColumns) +
                                  "JOIN brand_members m ON m.brand_id = b.id "
                                  "WHERE m.user_id = ?1 AND b.id = ?2",
                              call.user, brand);
  if (!st.step()) return std::nullopt;
  return brandJson(call.svc, st);
}

Result<Reply> listBrands(Call& call) {
  Json list = Json::array();
  auto st = call.svc.db.query(std::string(kBrandColumns) +
                                  "JOIN brand_members m ON m.brand_id = b.id "
                                  "WHERE m.user_id = ?1 ORDER BY b.id",
                              call.user);
  while (st.step()) list.push_back(brandJson(call.svc, st));
  return Reply{200, list};
}

Result<Reply> switchBrand(Call& call) {
  const auto id = requireInt(call.body, "brand_id");
  if (!id) return std::unexpected(id.error());
  // Membership has to be settled before the update, which stores the id without any condition on
  // it.
  const auto brand = memberBrand(call, *id);
  if (!brand) return fail(403, "You do not have access to this brand.");
  call.svc.db.exec("UPDATE users SET active_brand_id = ?2 WHERE id = ?1", call.user, *id);
  return Reply{200, Json{{"detail", "Switched brand."}, {"brand", *brand}}};
}

Result<Reply> getBrand(Call& call) {
  const auto brand = memberBrand(call, call.id());
  if (!brand) return fail(403, "You do not have access to this brand.");
  return Reply{200, *brand};
}

}  // namespace

void addBrandRoutes(Api& api) {
  api.get("/brands/", Scope::User, listBrands);
  api.post("/brands/switch/", Scope::User, switchBrand);
  api.get(std::string("/brands/") + kId + "/", Scope::User, getBrand);
}

}  // namespace quorvel::service
