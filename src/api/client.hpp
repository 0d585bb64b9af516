#pragma once
// The program's only path to the content service: base URL, tokens and
// active brand under one lock, and one request pipeline that adds the JSON,
// bearer and brand headers, turns failure statuses into error texts and, once
// per call, refreshes an access token the service no longer accepts.
//
// Endpoint methods live in one file per area (auth, brands, scheduling, ...);
// each is a thin call of Get/Post/Patch/Delete with its records.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/records.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "common/record.hpp"
#include "common/record_text.hpp"

namespace quorvel::api {

// The outcome of a request: the HTTP status (0 when no response came) and
// the error, if any.
struct Status {
  long code = 0;
  std::optional<Error> error;
  explicit operator bool() const { return !error; }
};

// An endpoint's result from its request's status: the error, or the value.
template <class T>
Result<T> outcome(const Status& status, T value) {
  if (status.error) return std::unexpected(*status.error);
  return value;
}
inline Result<void> outcome(const Status& status) {
  if (status.error) return std::unexpected(*status.error);
  return {};
}

class Transport;  // the shared libcurl set-up (client.cpp)

class Client {
 public:
  explicit Client(std::string baseURL);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Accessors; each takes the lock only for the copy it makes.
  void SetTokens(std::string access, std::string refresh);
  std::pair<std::string, std::string> GetTokens() const;
  void SetActiveBrand(std::int64_t id);
  std::int64_t GetActiveBrand() const;
  const std::string& BaseURL() const { return baseURL_; }
  void SetOnLogout(std::function<void()> hook) { onLogout_ = std::move(hook); }
  // Called after a refresh that changed a token, with the pair the client
  // now holds, on the thread that refreshed and without the token lock, so
  // the owner can keep the pair beyond this run. Refreshes are one at a time
  // and so are these calls, in the order of the refreshes. Set it before the
  // client is shared.
  using TokensRefreshed = std::function<void(const std::string& access, const std::string& refresh)>;
  void setOnTokensRefreshed(TokensRefreshed hook) { onTokensRefreshed_ = std::move(hook); }
  bool IsAuthenticated() const;
  void ClearTokens();

  // Generic requests. `body` is written as JSON when present; the answer is
  // read into `result` when one is given and the body is not empty.
  template <class Out = std::nullptr_t>
  Status Get(const std::string& path, Out* result = nullptr) {
    return doRequest("GET", path, std::nullopt, result);
  }
  template <class Out = std::nullptr_t>
  Status Post(const std::string& path, std::optional<Json> body, Out* result = nullptr) {
    return doRequest("POST", path, std::move(body), result);
  }
  template <class Out = std::nullptr_t>
  Status Patch(const std::string& path, std::optional<Json> body, Out* result = nullptr) {
    return doRequest("PATCH", path, std::move(body), result);
  }
  template <class Out = std::nullptr_t>
  Status Delete(const std::string& path, Out* result = nullptr) {
    return doRequest("DELETE", path, std::nullopt, result);
  }

  // Sign-in and brands (auth.cpp, brands.cpp).
  Result<LoginResponse> Login(const std::string& email, const std::string& password);
  Result<LoginResponse> VerifyMFA(const std::string& mfaToken, const std::string& code);
  Result<User> GetMe();
  void Logout();
  Result<List<Brand>> ListBrands();
  Result<void> SwitchBrand(std::int64_t id);
  Result<Brand> GetBrand(std::int64_t id);

  // Other service areas (scheduling.cpp, dashboard.cpp, media.cpp, credits.cpp,
  // social.cpp, ai.cpp, notifications.cpp) are declared here, one block per area.

  // Dashboard (dashboard.cpp).
  Result<DashboardSummary> GetDashboard();

  // Scheduling (scheduling.cpp). Month keys "YYYY-MM", checked (query_values.hpp).
  Result<List<CalendarPost>> GetCalendarPosts(const std::string& month);
  Result<List<CalendarPost>> GetUpcomingPosts();
  Result<CalendarPost> GetPostDetail(std::int64_t id);
  // The answer object, whatever its members; null after an empty body.
  Result<Map<Json>> ScheduleContent(const ScheduleContentRequest& request);
  Result<void> ReschedulePost(std::int64_t id, const std::string& scheduledAt);
  Result<void> UpdateCaption(std::int64_t id, const std::string& caption, const std::string& hashtags);
  Result<void> DeletePost(std::int64_t id);
  Result<void> CancelBatch(const std::string& batchID);
  Result<List<Holiday>> GetHolidays(const std::string& month);

  // Media library and uploads (media.cpp). The storage PUT between presign
  // and finalize bypasses the pipeline: UploadToPresigned in upload.hpp.
  Result<PaginatedResponse<MediaAsset>> ListAssets(std::int64_t page, std::optional<std::int64_t> folder,
                                                   const std::string& assetType);
  Result<List<LibraryAsset>> GetContentLibrary();
  Result<PresignedUploadResponse> GetPresignedUpload(const std::string& filename, const std::string& contentType);
  Result<List<MediaAsset>> FinalizeUpload(const FinalizeUploadRequest& request);
  Result<void> DeleteAsset(std::int64_t id);
  Result<void> ArchiveAsset(std::int64_t id);
  Result<List<MediaFolder>> ListFolders();
  Result<MediaFolder> CreateFolder(const std::string& name);
  Result<MediaFolder> RenameFolder(std::int64_t id, const std::string& name);
  Result<void> DeleteFolder(std::int64_t id);
  Result<std::int64_t> MoveAssetsToFolder(std::int64_t folderID, const std::vector<std::int64_t>& assetIDs);

  // Account: text generation (ai.cpp), credits and subscription (credits.cpp),
  // connected social accounts (social.cpp).
  Result<GeneratePostResponse> GeneratePost(const std::string& prompt, const List<std::string>& platforms,
                                            const std::string& tone);
  Result<CreditUsage> GetCreditUsage();
  Result<SubscriptionStatus> GetSubscriptionStatus();
  // One flat list over the service's per-platform groups; null when no
  // group holds an account.
  Result<List<SocialAccount>> GetConnectedAccounts();

  // Notifications (notifications.cpp). The unread count is whatever integer
  // members the service's object has, passed on unchanged.
  Result<List<Notification>> GetNotifications();
  Result<Map<std::int64_t>> GetUnreadNotificationCount();

 private:
  template <class Out>
  Status doRequest(const char* method, const std::string& path, std::optional<Json> body, Out* result) {
    std::function<Result<void>(std::string_view)> decode;
    if constexpr (!std::is_same_v<Out, std::nullptr_t>) {
      if (result) decode = [result](std::string_view text) { return fromJsonText(text, *result); };
    }
    return doRequestWithRetry(method, path, body, decode, 0);
  }

  Status doRequestWithRetry(const char* method, const std::string& path, const std::optional<Json>& body,
                            const std::function<Result<void>(std::string_view)>& decode, int depth);
  enum class Refresh {
    Done,    // the client holds an access token the service has not refused yet
    Failed,  // the service ended the session; the tokens were dropped
    Gone,    // the session was signed out while the refresh ran
  };
  // `rejected` is the access token the service refused.
  Refresh tryRefreshToken(const std::string& rejected);

  const std::string baseURL_;
  std::unique_ptr<Transport> httpClient_;
  std::string accessToken_;
  std::string refreshToken_;
  std::int64_t activeBrand_ = 0;
  // Counts SetTokens and ClearTokens: a refresh that ran across either
  // belongs to a session that is no longer the client's.
  std::uint64_t session_ = 0;
  mutable std::shared_mutex mu_;
  std::mutex refreshMu_;
  std::function<void()> onLogout_;
  TokensRefreshed onTokensRefreshed_;
};

// The text form of a JSON value used in error texts: strings bare, numbers in
// their shortest form, anything else (true, null, lists, objects) as compact
// JSON.
std::string textForm(const Json& value);

}  // namespace quorvel::api
