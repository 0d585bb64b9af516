#pragma once
// The application object: the session's life and the operations with logic
// of their own, grouped by area, each group in its own source file
// (app_session.cpp, app_media.cpp, app_account.cpp, app_video.cpp,
// app_oauth.cpp, app_drafts.cpp, app_desktop.cpp). Operations that pass one
// service call through are not here: operations.cpp binds them straight to
// the client, beside the App's, in the one operation table.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "app/desktop_notifier.hpp"
#include "app/envelope.hpp"
#include "app/events.hpp"
#include "app/file_dialog.hpp"
#include "app/running_work.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "common/record.hpp"
#include "oauth/server.hpp"
#include "storage/draft_store.hpp"
#include "storage/seen_notifications.hpp"
#include "storage/token_store.hpp"
#include "video/compress_outputs.hpp"
#include "video/ffmpeg.hpp"

namespace quorvel::app {

// Opens a web page in the user's browser; the system's opener unless the
// shell or a test gives another.
using URLOpener = std::function<Result<void>(const std::string& url)>;

struct AppOptions {
  std::string baseURL;   // the content service, ".../api/v1"
  std::string homeDir;   // where the token folder lives; empty: the working folder
};

class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Called once by the shell when it is ready; running work (compressions,
  // uploads) stops when `stop` is requested or at shutdown(), whichever
  // comes first.
  void startup(std::stop_token stop);
  // What every transport does when it stops, before it waits for the calls
  // still running on its threads: running work is told to stop, a browser
  // sign-in that is still waiting is cancelled (it waits on a cancel of its
  // own, not on the stop token), and desktop notifications go with the
  // shell that shows them. Safe to call more than once. Waiting for the
  // calls is left to the transport, which owns their threads: the window
  // must keep its main loop turning meanwhile, browser mode waits a bounded
  // time.
  void shutdown();

  EventHub& events() { return events_; }
  void setFileDialog(std::shared_ptr<FileDialog> dialog);
  void setURLOpener(URLOpener opener);
  void setDesktopNotifier(std::shared_ptr<DesktopNotifier> notifier);
  // Uploads and compressions running now; the window asks before it closes
  // on them.
  RunningWork& runningWork() { return runningWork_; }

  // Session.
  APIResult Login(const std::string& email, const std::string& password);
  APIResult VerifyMFA(const std::string& mfaToken, const std::string& code);
  void Logout();
  bool IsAuthenticated();
  Json GetCurrentUser();
  APIResult GetBrands();
  APIResult SwitchBrand(std::int64_t id);
  std::int64_t GetActiveBrandID();

  // Local files and uploads.
  APIResult OpenFileDialog();
  APIResult BrowseDirectory(const std::string& path);
  APIResult UploadLocalFile(const std::string& path);

  // The service's own pages, and notifications seen.
  void OpenConnectAccountsPage();
  void OpenUpgradePage();
  // The newest notification the signed-in user has seen, kept by the
  // program per user: `data` is its id, 0 when none or nobody is signed in.
  APIResult GetLastSeenNotification();
  // Keeps the higher of `id` and the id kept already.
  APIResult SetLastSeenNotification(std::int64_t id);

  // Composer drafts, one per brand, kept by the program (app_drafts.cpp).
  APIResult GetDraft(std::int64_t brandID);  // `data`: the draft object, or null
  APIResult SaveDraft(std::int64_t brandID, const Json& draft);
  APIResult DeleteDraft(std::int64_t brandID);

  // Video tools.
  bool IsFFmpegAvailable();
  APIResult ProbeVideo(const std::string& path);
  APIResult CheckVideoLimits(const std::string& path, const List<std::string>& platforms);
  APIResult CompressVideo(const std::string& input, std::int64_t maxWidth, std::int64_t maxHeight,
                          const std::string& bitrate, std::int64_t crf);
  APIResult GetPlatformVideoLimits();
  // The page's Cancel: stops every compression running now; each answers
  // "compression cancelled" and leaves no output behind.
  void CancelCompression();

  // The desktop (app_desktop.cpp): a notification in the desktop's own area;
  // clicking it sends "notification:activated" with {target}.
  void ShowDesktopNotification(const std::string& title, const std::string& body, const std::string& target);

  // Google sign-in.
  APIResult LoginWithGoogle();
  void CancelOAuth();

  // For tests and the shells.
  api::Client& client() { return client_; }
  video::Tools& videoTools() { return videoTools_; }

 private:
  void initVideoTools();  // app_video.cpp
  void tryRestoreSession();
  // After either sign-in: the user, the brands, the first brand active, the
  // token file written.
  APIResult completeLogin();
  void onSessionEnded();
  // The token file is written and removed only through these, one at a
  // time, so that a save after a refresh and the removal at sign-out never
  // cross: whatever the client holds last is what the file ends with.
  void saveTokenFile(std::int64_t activeBrand);  // the client's current pair
  void saveRefreshedTokens(const std::string& access, const std::string& refresh);
  void clearTokenFile();
  // The service's web origin: the base URL without its "/api/v1" path.
  std::string webOrigin() const;

  // Requested by shutdown() or, through the callback, by the shell's stop.
  std::stop_source stopSource_;
  std::stop_token stop_ = stopSource_.get_token();
  struct RequestStop {
    std::stop_source source;
    void operator()() const { source.request_stop(); }
  };
  std::optional<std::stop_callback<RequestStop>> stopWithShell_;
  api::Client client_;
  storage::TokenStore tokenStore_;
  std::mutex tokenFileMu_;
  storage::DraftStore drafts_;
  storage::SeenNotifications seenNotifications_;
  EventHub events_;
  std::shared_ptr<FileDialog> fileDialog_;
  URLOpener openURL_;
  std::mutex notifierMu_;
  std::shared_ptr<DesktopNotifier> notifier_;
  RunningWork runningWork_;
  video::Tools videoTools_;
  oauth::OAuthFlows oauthFlows_;
  // Compressed videos of this run; the folder goes when the App does.
  video::CompressOutputs compressOutputs_;
  // Requested by CancelCompression for the runs of that moment, then
  // replaced, so that later runs start uncancelled.
  std::mutex compressionCancelMu_;
  std::stop_source compressionCancel_;

  // Operations run at the same time, so the session's user and brands are
  // guarded; they are copied out, never used under the lock.
  std::mutex sessionMu_;
  std::optional<api::User> user_;
  List<api::Brand> brands_;
};

}  // namespace quorvel::app
