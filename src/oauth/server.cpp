#include "oauth/server.hpp"

#include <httplib.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "system/open_url.hpp"
#include "system/secret.hpp"

namespace quorvel::oauth {
namespace {

using namespace std::chrono_literals;

// How long a page still being written may take once the flow has its result.
constexpr auto shutdownLimit = 2s;
constexpr const char* listenAddress = "127.0.0.1";
constexpr const char* htmlType = "text/html; charset=utf-8";

// Where the one result of a flow meets the waiting flow. It holds at most one
// result: offering another is refused at once, so a handler never waits for
// room. Cancelling ends the wait as the deadline would.
class Mailbox {
 public:
  bool offer(Result<OAuthResult> result) {
    {
      std::lock_guard lock(mu_);
      if (result_) return false;
      result_ = std::move(result);
    }
    changed_.notify_all();
    return true;
  }

  void cancel() {
    {
      std::lock_guard lock(mu_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

  // The result, or nothing when the deadline passed or the wait was cancelled
  // before one came.
  std::optional<Result<OAuthResult>> wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    changed_.wait_until(lock, deadline, [&] { return result_.has_value() || cancelled_; });
    return result_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::optional<Result<OAuthResult>> result_;
  bool cancelled_ = false;
};

struct Answer {
  Result<OAuthResult> result;
  int status;
  std::string page;
};

Answer answerCallback(const httplib::Request& req, const std::string& state) {
  const std::string error = req.get_param_value("error");
  if (!error.empty()) return {fail("OAuth error: " + error), 400, errorPage(error)};

  const std::string received = req.get_param_value("state");
  if (!system::sameSecret(state, received)) {
    return {fail("state mismatch: expected " + state + ", got " + received), 400,
            errorPage("Security validation failed. Please try again.")};
  }

  OAuthResult tokens{req.get_param_value("access"), req.get_param_value("refresh")};
  if (tokens.AccessToken.empty()) {
    return {fail("no access token in callback"), 400, errorPage("No access token received. Please try again.")};
  }
  return {std::move(tokens), 200, successPage()};
}

// The loopback listener, served on a thread of its own.
class Listener {
 public:
  explicit Listener(std::shared_ptr<Mailbox> mailbox) : mailbox_(std::move(mailbox)) {}

  ~Listener() {
    if (serving_.joinable()) close(0s);
  }

  Result<int> open(const std::string& state) {
    server_ = std::make_shared<httplib::Server>();
    // A browser opens a handful of connections at most.
    server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
    // Short idle and I/O limits bound how long a shutdown waits for a
    // connection that says nothing.
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(shutdownLimit);
    server_->set_write_timeout(shutdownLimit);

    auto handler = [state, mailbox = mailbox_](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/callback") {
        res.status = 404;
        res.set_content(errorPage("Unknown path. Please use the login link from the app."), htmlType);
        return;
      }
      Answer answer = answerCallback(req, state);
      mailbox->offer(std::move(answer.result));  // before the page is written
      res.status = answer.status;
      res.set_content(answer.page, htmlType);
    };
    // Every method, every path.
    const std::string any = ".*";
    server_->Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler).Delete(any, handler);
    server_->Options(any, handler);

    errno = 0;
    const int port = server_->bind_to_any_port(listenAddress);
    if (port < 0) {
      const std::string reason = errno ? quorvel::systemReason(errno) : "no port available";
      return fail(std::string("failed to start local listener: listen tcp ") + listenAddress + ":0: " + reason);
    }

    std::promise<void> done;
    served_ = done.get_future();
    serving_ = std::thread([server = server_, mailbox = mailbox_, done = std::move(done)]() mutable {
      errno = 0;
      if (!server->listen_after_bind()) {
        const int err = errno;
        mailbox->offer(fail("local server error: accept tcp: " + (err ? quorvel::systemReason(err) : std::string("failed"))));
      }
      done.set_value();
    });
    return port;
  }

  // Stops accepting, lets answers being written finish for up to `limit`,
  // and leaves a connection that takes longer to end on its own.
  void close(std::chrono::milliseconds limit) {
    // The server only takes a stop once it is serving.
    while (!server_->is_running() && served_.wait_for(1ms) != std::future_status::ready) {
    }
    server_->stop();
    if (served_.wait_for(limit) == std::future_status::ready) serving_.join();
    else serving_.detach();
  }

 private:
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<httplib::Server> server_;
  std::thread serving_;
  std::future<void> served_;
};

}  // namespace

std::string formatDuration(std::chrono::milliseconds duration) {
  auto ms = duration.count();
  if (ms == 0) return "0s";
  std::string out;
  if (ms < 0) {
    out += '-';
    ms = -ms;
  }
  if (ms < 1000) return out + std::to_string(ms) + "ms";
  const auto hours = ms / 3'600'000, minutes = ms / 60'000 % 60, seconds = ms / 1000 % 60, fraction = ms % 1000;
  if (hours) out += std::to_string(hours) + "h";
  if (hours || minutes) out += std::to_string(minutes) + "m";
  out += std::to_string(seconds);
  if (fraction) {
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), ".%03lld", static_cast<long long>(fraction));
    std::string text = digits.data();
    while (text.back() == '0') text.pop_back();
    out += text;
  }
  return out + "s";
}

void OAuthFlows::setPendingCancel(std::function<void()> cancel) {
  std::lock_guard lock(pendingCancelMu_);
  pendingCancel_ = std::move(cancel);
}

void OAuthFlows::CancelActiveFlow() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(pendingCancelMu_);
    cancel = std::move(pendingCancel_);
    pendingCancel_ = nullptr;
  }
  if (cancel) cancel();
}

Result<OAuthResult> OAuthFlows::StartOAuthFlow(const std::string& baseURL, const FlowOptions& options) {
  auto state = system::randomToken();
  if (!state) return wrap("failed to generate state", state.error());

  auto mailbox = std::make_shared<Mailbox>();
  Listener listener(mailbox);
  auto port = listener.open(*state);
  if (!port) return std::unexpected(port.error());

  const std::string startURL =
      baseURL + "/auth/desktop/google/start/?port=" + std::to_string(*port) + "&state=" + *state;
  auto opened = options.openBrowser ? options.openBrowser(startURL) : system::OpenURL(startURL);
  if (!opened) {
    listener.close(0s);
    return wrap("failed to open browser", opened.error());
  }

  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  setPendingCancel([weak = std::weak_ptr<Mailbox>(mailbox)] {
    if (auto box = weak.lock()) box->cancel();
  });
  if (options.onWaiting) options.onWaiting(startURL);

  auto result = mailbox->wait(deadline);
  listener.close(shutdownLimit);
  if (!result) return fail("login timed out - no response received within " + formatDuration(options.wait));
  return std::move(*result);
}

}  // namespace quorvel::oauth
