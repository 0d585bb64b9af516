#include "shell/serve/bridge_server.hpp"

#include <httplib.h>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "shell/assets/assets.hpp"
#include "system/secret.hpp"
#include "system/stop_signal.hpp"

namespace quorvel::shell {

namespace {

using namespace std::chrono_literals;

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dumpLenient(body), "application/json");
}

// A call's body is read only after its Host, Origin and token passed, and
// only when it is small and says so up front.
constexpr std::size_t kMaxCallBody = std::size_t{1} << 20;
// Threads serving connections at once. Browser mode serves calls from a pool
// while the window starts a thread per call: here every connection, event
// streams included, holds a thread, and any local process that finds the
// port can open connections, so their number must be bounded. The window's
// calls come only from its own page, one thread each, and it waits for them
// by turning its main loop. Each connection carries one request,
// so a thread is held only while a call runs (a compression or a browser
// sign-in may take minutes) or an event stream stays open (one per tab);
// further connections wait in the queue for a free thread.
constexpr int kServingThreads = 32;

// Tasks queued or running. The count outlives the queue object, which the
// server destroys when it stops listening.
struct RunningTasks {
  std::mutex mu;
  std::condition_variable idle;
  int count = 0;

  bool waitIdle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mu);
    return idle.wait_for(lock, bound, [this] { return count == 0; });
  }
};

// A fixed set of threads. Stopping does not wait for them: a call may run on
// for minutes, and stop() bounds its own wait through RunningTasks. The
// threads drain the queue (every queued task closes its connection) and end.
class FixedPool final : public httplib::TaskQueue {
 public:
  FixedPool(std::shared_ptr<RunningTasks> running, int threads)
      : queue_(std::make_shared<Queue>()), running_(std::move(running)) {
    for (int i = 0; i < threads; ++i) std::thread([queue = queue_, running = running_] { work(*queue, *running); }).detach();
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(running_->mu);
      ++running_->count;
    }
    std::lock_guard lock(queue_->mu);
    queue_->tasks.push_back(std::move(fn));
    queue_->ready.notify_one();
  }
  void shutdown() override {
    std::lock_guard lock(queue_->mu);
    queue_->stopping = true;
    queue_->ready.notify_all();
  }

 private:
  struct Queue {
    std::mutex mu;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };

  static void work(Queue& queue, RunningTasks& running) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(queue.mu);
        queue.ready.wait(lock, [&] { return queue.stopping || !queue.tasks.empty(); });
        if (queue.tasks.empty()) return;
        task = std::move(queue.tasks.front());
        queue.tasks.pop_front();
      }
      task();
      std::lock_guard lock(running.mu);
      if (--running.count == 0) running.idle.notify_all();
    }
  }

  std::shared_ptr<Queue> queue_;
  std::shared_ptr<RunningTasks> running_;
};

struct Refusal {
  int status;
  const char* error;
};

// One open event stream: events queue up here until the stream writes them.
class EventQueue {
 public:
  void push(std::string message) {
    std::lock_guard lock(mu_);
    messages_.push_back(std::move(message));
    ready_.notify_one();
  }
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    ready_.notify_all();
  }
  // Waits a while for the next message; an empty text means "nothing yet".
  std::optional<std::string> next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    ready_.wait_for(lock, wait, [this] { return closed_ || !messages_.empty(); });
    if (!messages_.empty()) {
      auto message = std::move(messages_.front());
      messages_.pop_front();
      return message;
    }
    if (closed_) return std::nullopt;
    return std::string();
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::string> messages_;
  bool closed_ = false;
};

}  // namespace

struct BridgeServer::Impl {
  app::App& app;
  const app::OperationTable& operations;
  httplib::Server server;
  std::shared_ptr<RunningTasks> running = std::make_shared<RunningTasks>();
  Result<std::string> randomToken = system::randomToken();
  std::string token = randomToken.value_or("");
  int port = 0;
  std::thread listener;
  std::mutex streamsMu;
  std::vector<std::shared_ptr<EventQueue>> streams;

  Impl(app::App& a, const app::OperationTable& ops) : app(a), operations(ops) {
    server.new_task_queue = [this] { return new FixedPool(running, kServingThreads); };
    server.set_tcp_nodelay(true);
    // One request per connection. A refused request's body is never read,
    // and this library reads on after an answer that says "Connection:
    // close", taking the unread body for the next request; only closing the
    // connection after each answer keeps those bytes out.
    server.set_keep_alive_max_count(1);
    server.set_payload_max_length(kMaxCallBody);
    // Runs after the request line and headers, before any of the body.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      answerUncompressed(req);
      const auto refusal = refusalOf(req);
      if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
      sendJson(res, refusal->status, Json{{"error", refusal->error}});
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res) { call(req, res); });
    server.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
    server.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) { page(req, res); });
  }

  // cpp-httplib compresses every text answer that the browser accepts
  // compressed, with brotli at its slowest setting. Over loopback that only
  // costs time: a month of 1,000 posts (half a megabyte) took 2.9 s to
  // compress against 0.2 s to send as it is. The library has no switch for it,
  // so the request stops asking before any handler runs. The request is the
  // server's own, not a constant; it is handed to handlers read-only.
  static void answerUncompressed(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  }

  // Why a request is refused before its body is read; nothing when it may
  // go on. Only calls carry a body; the library would read the body of any
  // other POST too, so those are refused here as well.
  std::optional<Refusal> refusalOf(const httplib::Request& req) const {
    if (!fromThisPage(req)) return Refusal{403, "forbidden"};
    const bool sendsBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                           req.method == "DELETE" || req.method == "PRI";
    if (!sendsBody) return std::nullopt;
    if (req.method != "POST" || req.path != "/bridge/call") return Refusal{404, "not found"};
    if (!authorized(req)) return Refusal{401, "unauthorized"};
    // A chunked body, or one without a length, would be read to its end
    // whatever its size.
    if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
      return Refusal{411, "a call needs a Content-Length"};
    if (req.get_header_value<std::uint64_t>("Content-Length") > kMaxCallBody)
      return Refusal{413, "call too large: more than 1 MiB"};
    return std::nullopt;
  }

  bool authorized(const httplib::Request& req) const {
    const std::string auth = req.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    return auth.rfind(bearer, 0) == 0 && system::sameSecret(token, auth.substr(bearer.size()));
  }

  // The Host must name this server and an Origin, when sent, this page.
  bool fromThisPage(const httplib::Request& req) const {
    const std::string suffix = ":" + std::to_string(port);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
    if (!req.has_header("Origin")) return true;
    const std::string origin = req.get_header_value("Origin");
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
  }

  static void page(const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = FindAsset(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    res.set_content(asset->bytes.data(), asset->bytes.size(), std::string(asset->contentType).c_str());
  }

  void call(const httplib::Request& req, httplib::Response& res) {
    if (!authorized(req)) return sendJson(res, 401, Json{{"error", "unauthorized"}});
    const auto parsed = app::parseCall(req.body);
    if (!parsed) return sendJson(res, 400, Json{{"error", parsed.error().message}});
    auto result = operations.callText(parsed->op, parsed->args);
    if (!result) return sendJson(res, 400, Json{{"error", result.error().message}});
    res.status = 200;
    res.set_content(app::wrapResult(*result), "application/json");
  }

  void events(const httplib::Request& req, httplib::Response& res) {
    if (!system::sameSecret(token, req.get_param_value("token"))) {
      return sendJson(res, 401, Json{{"error", "unauthorized"}});
    }
    auto queue = std::make_shared<EventQueue>();
    const auto id = app.events().attach([queue](std::string_view name, const Json& items) {
      queue->push("event: " + std::string(name) + "\ndata: " + dumpLenient(items) + "\n\n");
    });
    {
      std::lock_guard lock(streamsMu);
      streams.push_back(queue);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue, opened = false](size_t, httplib::DataSink& sink) mutable {
          if (!opened) {
            // Lets the page know the stream is live before any event.
            opened = true;
            return sink.write(": connected\n\n", 13);
          }
          auto message = queue->next(15s);
          if (!message) {
            sink.done();
            return true;
          }
          // An empty message is a heartbeat comment, which also finds out
          // whether the page is still listening.
          const std::string text = message->empty() ? std::string(":\n\n") : *message;
          return sink.write(text.data(), text.size());
        },
        [this, id, queue](bool) {
          app.events().detach(id);
          std::lock_guard lock(streamsMu);
          std::erase(streams, queue);
        });
  }
};

BridgeServer::BridgeServer(app::App& app, const app::OperationTable& operations)
    : impl_(std::make_unique<Impl>(app, operations)) {}

BridgeServer::~BridgeServer() { stop(); }

Result<void> BridgeServer::start(int port) {
  if (!impl_->randomToken) return wrap("cannot make the bridge token", impl_->randomToken.error());
  if (port < 0 || port > 65535) return fail("invalid port " + std::to_string(port));
  if (port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port < 0) return fail("cannot listen on 127.0.0.1");
  } else {
    if (!impl_->server.bind_to_port("127.0.0.1", port)) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    impl_->port = port;
  }
  impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() is lost on a server that has not begun listening yet.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(1ms);
  return {};
}

bool BridgeServer::stop() {
  if (!impl_->listener.joinable()) return impl_->running->waitIdle(0ms);
  {
    std::lock_guard lock(impl_->streamsMu);
    for (auto& stream : impl_->streams) stream->close();
  }
  impl_->server.stop();
  impl_->listener.join();
  // Open calls finish within the bound, or are left to the process's end.
  return impl_->running->waitIdle(5s);
}

int BridgeServer::port() const { return impl_->port; }
const std::string& BridgeServer::token() const { return impl_->token; }
std::string BridgeServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/#token=" + impl_->token;
}

Result<void> printAndWaitForStop(const std::string& url) {
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  system::waitForStopSignal();
  return {};
}

Result<void> RunBrowserMode(app::App& app, const app::OperationTable& operations, std::stop_source& stop, int port,
                            const ShowPage& show) {
  if (auto caught = system::catchStopSignals(); !caught) return caught;
  BridgeServer server(app, operations);
  if (auto started = server.start(port); !started) return started;
  app.startup(stop.get_token());

  auto shown = show(server.url());
  stop.request_stop();
  app.shutdown();
  if (!server.stop()) {
    // A call is still running; the process ends without waiting for it.
    if (!shown) std::fprintf(stderr, "Error: %s\n", shown.error().message.c_str());
    std::fflush(nullptr);
    std::_Exit(shown ? 0 : 1);
  }
  return shown;
}

}  // namespace quorvel::shell
