#include "api/client.hpp"
#include "api/query_values.hpp"

namespace quorvel::api {

Result<List<Brand>> Client::ListBrands() {
  List<Brand> brands;
  auto status = Get("/brands/", &brands);
  return outcome(status, std::move(brands));
}

Result<void> Client::SwitchBrand(std::int64_t id) {
  // The request still carries the previous brand; the new one is taken only
  // after the service agreed.
  auto status = Post("/brands/switch/", Json{{"brand_id", id}});
  if (status) SetActiveBrand(id);
  return outcome(status);
}

Result<Brand> Client::GetBrand(std::int64_t id) {
  if (auto ok = checkId("brand", id); !ok) return std::unexpected(ok.error());
  Brand brand;
  auto status = Get("/brands/" + std::to_string(id) + "/", &brand);
  return outcome(status, std::move(brand));
}

}  // namespace quorvel::api
