// Service answers into records, as the client reads them: the first byte
// picks the record, the rest is the answer's body, read straight from the text
// as the client does. Unless the body names a member twice (where the two
// readers may settle differently), reading it through a document must agree:
// both read it or neither, into the same record. A body that decodes must come
// out of the writer and back through the reader unchanged, and any body must
// give an error text when it arrives with a failure status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "api/records.hpp"
#include "common/json.hpp"
#include "common/json_input.hpp"
#include "common/record.hpp"
#include "common/record_text.hpp"
#include "common/record_to_text.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::api;

// Whether some object of the text names a member twice.
struct DuplicateKeys : nlohmann::json_sax<Json> {
  std::vector<std::set<std::string>> objects;
  bool found = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    objects.emplace_back();
    return true;
  }
  bool key(string_t& key) override {
    found = found || !objects.back().insert(key).second;
    return true;
  }
  bool end_object() override {
    objects.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

template <class T>
void decode(std::string_view body) {
  T direct{};
  const bool readDirect = fromJsonText(body, direct).has_value();
  auto parsed = parseJson(body);
  T first{};
  const bool readViaDocument = parsed && fromJson(*parsed, first).has_value();
  DuplicateKeys duplicates;
  if (parsed) Json::sax_parse(body, &duplicates);
  if (!duplicates.found) {
    if (readDirect != readViaDocument) std::abort();  // one reader took what the other refused
    if (readDirect && toJson(direct) != toJson(first)) std::abort();
  }
  if (!parsed) return;
  const Json& value = *parsed;
  // The same body as a failure answer gives its error text.
  if (value.is_object()) {
    for (const char* key : {"detail", "error"})
      if (auto it = value.find(key); it != value.end()) (void)textForm(*it);
  }

  if (!readDirect) return;
  const Json written = toJson(direct);
  if (toJsonText(direct) != dumpLenient(written)) std::abort();  // the two writers disagree
  T second{};
  if (!fromJsonText(written.dump(), second) || toJson(second) != written) std::abort();  // writer and reader disagree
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
