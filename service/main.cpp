// quorvel-content-service: a small, real, self-contained content service that
// the desktop program talks to exactly as it would to the production one.
// It serves on 127.0.0.1 only and prints its base URL as its one line of
// standard output once it is ready.
#include <httplib.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "publisher.hpp"
#include "routes.hpp"
#include "schema.hpp"
#include "seed.hpp"

using namespace quorvel::service;

namespace {

// Every answer is built on one of the server's worker threads. glibc hands a
// thread arena's freed top back to the system after each request and faults
// it in again for the next: for a month of a thousand posts that was two
// thirds of the answer's time. Keeping up to this much freed memory lets the
// next answer reuse it. Setting the trim threshold also stops glibc from
// raising its mmap threshold as it goes, which would leave every answer of
// more than 128 KiB mapped and unmapped anew: answers stay on the heap too.
void keepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

// The data folder holds password hashes, tokens and uploads: only its owner
// may enter it. The umask covers everything made from now on (the database,
// its -wal and -shm, stored objects); what an earlier run or another tool
// left with wider permissions is tightened here.
void protectDataFolder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  ::umask(077);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_symlink()) continue;
    if (entry.is_directory())
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::replace);
    else if (entry.is_regular_file())
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
}

bool isApiPath(const std::string& path) { return path.rfind(kApiPrefix, 0) == 0; }

void configure(httplib::Server& server, const Options& options) {
  server.set_read_timeout(options.readTimeout, 0);
  server.set_write_timeout(options.writeTimeout, 0);
  // One thread per connection being served, no more; further connections
  // wait in the queue instead of each getting a thread.
  const size_t threads = size_t(options.maxConnections);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // The library writes an answer's headers and its body separately; with
  // Nagle's algorithm the body waits for the client's delayed ACK of the
  // headers, up to 40 ms on every call of a kept-alive connection.
  server.set_tcp_nodelay(true);
  // Uploads stream to disk, so the limit is about disk, not memory; every
  // other body is read whole and must stay small.
  server.set_payload_max_length(size_t(4) << 30);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/storage/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    // The server would read a chunked body, or one without a length up to
    // the end of the connection, whole whatever its size: only uploads,
    // which stream to disk, may come without a length.
    const bool sendsBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    if (req.has_header("Transfer-Encoding") || (sendsBody && !req.has_header("Content-Length"))) {
      res.set_header("Connection", "close");
      writeProblem(res, {411, "Send the request body with a Content-Length of at most 1 MiB."});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    const auto length = req.get_header_value<uint64_t>("Content-Length");
    if (length <= kMaxJsonBody) return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Connection", "close");
    writeProblem(res, {413, "The request body is too large."});
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                    httplib::Response& res) {
    // Answers with a body, or that say they have none, are left as they are.
    if (!res.body.empty() || res.status < 400 || res.has_header("Content-Length"))
      return httplib::Server::HandlerResponse::Unhandled;
    const char* text = res.status == 404 ? "Not found." : res.status == 405 ? "Method not allowed." : "Bad request.";
    if (isApiPath(req.path) || req.path.rfind("/storage/", 0) == 0)
      writeProblem(res, {res.status, text});
    else
      res.set_content(std::string("<!DOCTYPE html><title>Quorvel</title><h1>") + text + "</h1>",
                      "text/html; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "quorvel-content-service: %s %s: %s\n", req.method.c_str(), req.path.c_str(), what.c_str());
    writeProblem(res, {500, "Internal server error."});
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  keepFreedMemory();
  setClockOffsetFile(options->clockOffsetFile);

  // Signals are taken by one thread with sigwait; every other thread,
  // started after this, has them blocked.
  // A shell starts background jobs with SIGINT ignored, and ignored signals
  // never reach sigwait: take both back to their default first.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    protectDataFolder(options->dataDir);
    const auto db = Database::open(options->dataDir / "quorvel.db");
    createSchema(*db);
    ObjectStore store(options->dataDir / "storage", randomBytes(32));
    const MediaTools tools;
    Service svc{*options, *db, store, tools, "", toHex(randomBytes(32))};
    if (options->seedDemo) seedDemo(svc);

    httplib::Server server;
    configure(server, *options);
    Api api(server, svc);
    addAuthRoutes(api);
    addBrandRoutes(api);
    addSchedulingRoutes(api);
    addMediaRoutes(api);
    addAccountRoutes(api);
    addStorageRoutes(server, svc);
    addWebRoutes(server, svc);

    const int port = options->port == 0 ? server.bind_to_any_port("127.0.0.1")
                                        : (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port <= 0) {
      std::fprintf(stderr, "quorvel-content-service: cannot listen on 127.0.0.1:%d\n", options->port);
      return 1;
    }
    svc.origin = "http://127.0.0.1:" + std::to_string(port);

    Publisher publisher(svc);
    svc.wakePublisher = [&publisher] { publisher.wake(); };
    publisher.start();

    std::atomic<bool> serving{true};
    std::thread signalWaiter([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      // stop() only acts once listening began; repeat until it took.
      while (serving) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    std::printf("%s\n", svc.apiBase().c_str());
    std::fflush(stdout);
    const bool ok = server.listen_after_bind();
    serving = false;
    publisher.stop();
    pthread_kill(signalWaiter.native_handle(), SIGTERM);  // a no-op if a signal already came
    signalWaiter.join();
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-content-service: %s\n", e.what());
    return 1;
  }
}
