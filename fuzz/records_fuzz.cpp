// Service answers into records, as the client reads them: the first byte
// picks the record, the rest is the answer's body, read by the client's JSON
// reader with its depth limit. A body that decodes must come out of the
// writer and back through the reader unchanged, and any body must give an
// error text when it arrives with a failure status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "common/json.hpp"
#include "common/json_input.hpp"
#include "common/record.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::api;

template <class T>
void decode(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed) return;
  const Json& value = *parsed;
  // The same body as a failure answer gives its error text.
  if (value.is_object()) {
    for (const char* key : {"detail", "error"})
      if (auto it = value.find(key); it != value.end()) (void)textForm(*it);
  }

  T first{};
  if (!fromJson(value, first)) return;
  const Json written = toJson(first);
  auto second = fromJson<T>(written);
  if (!second || toJson(*second) != written) std::abort();  // the writer and reader disagree
}

using Decoder = void (*)(std::string_view);
constexpr Decoder decoders[] = {
    decode<CalendarPostsResponse>,
    decode<CalendarPost>,
    decode<PaginatedResponse<MediaAsset>>,
    decode<PaginatedResponse<LibraryAsset>>,
    decode<LoginResponse>,
    decode<User>,
    decode<List<Brand>>,
    decode<DashboardSummary>,
    decode<HolidaysResponse>,
    decode<List<MediaFolder>>,
    decode<PresignedUploadResponse>,
    decode<FinalizeUploadResponse>,
    decode<GeneratePostResponse>,
    decode<CreditUsage>,
    decode<SubscriptionStatus>,
    decode<List<ConnectedAccountGroup>>,
    decode<List<Notification>>,
    decode<TokenRefreshResponse>,
    decode<Map<Json>>,
    decode<Map<std::int64_t>>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Decoder decoder = decoders[data[0] % std::size(decoders)];
  decoder(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
