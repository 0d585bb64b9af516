#pragma once
// An in-process stand-in for the content service: a real HTTP server on
// 127.0.0.1 (port chosen by the OS) that answers from routes set by the test
// and records every request it received.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"

namespace quorvel::testing {

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query, as sent
  httplib::Headers headers;
  std::string body;
  size_t bodySize = 0;  // the whole body's size, also when only its start is kept
  int remotePort = 0;   // tells connections apart

  bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  Json json() const { return Json::parse(body); }
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  httplib::Headers headers = {};  // besides Content-Type, e.g. a redirect's Location
};

class FakeService {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakeService() {
    server_.set_payload_max_length(static_cast<size_t>(8) << 30);
    server_.set_tcp_nodelay(true);
    // Every client connection may stay open (keep-alive); enough threads for all.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      respond({req.method, req.path, req.target, req.headers, req.body, req.body.size(), req.remote_port}, res);
    };
    server_.Get(".*", plain);
    server_.Post(".*", plain);
    server_.Patch(".*", plain);
    server_.Delete(".*", plain);
    // Uploads may be large: the body is counted as it streams in and only
    // its first megabyte is kept.
    server_.Put(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      RecordedRequest recorded{req.method, req.path, req.target, req.headers, {}, 0, req.remote_port};
      read([&](const char* data, size_t size) {
        recorded.bodySize += size;
        if (recorded.body.size() < (1u << 20)) recorded.body.append(data, std::min(size, (1u << 20) - recorded.body.size()));
        return true;
      });
      respond(recorded, res);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing before the server runs: without this wait a test
    // that ends quickly leaves the thread in accept() and the join hangs.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~FakeService() {
    server_.stop();
    thread_.join();
  }

  // Later routes win over earlier ones for the same method and path, which
  // is below /api/v1 unless `raw` (storage URLs, web pages).
  void on(const std::string& method, const std::string& path, Handler handler, bool raw = false) {
    std::lock_guard lock(mu_);
    routes_.push_back({method, raw ? path : "/api/v1" + path, std::move(handler)});
  }
  void reply(const std::string& method, const std::string& path, int status, const std::string& body) {
    on(method, path, [status, body](const RecordedRequest&) { return Reply{status, body}; });
  }
  void reply(const std::string& method, const std::string& path, int status, const Json& body) {
    reply(method, path, status, body.dump());
  }

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }
  int port() const { return port_; }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // The requests to one path (below /api/v1), in order.
  std::vector<RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
      if (r.path == "/api/v1" + path) out.push_back(r);
    return out;
  }
  void clear() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }

 private:
  void respond(const RecordedRequest& recorded, httplib::Response& res) {
    Handler handler;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(recorded);
      for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (it->method == recorded.method && it->path == recorded.path) {
          handler = it->handler;
          break;
        }
      }
    }
    Reply reply = handler ? handler(recorded) : Reply{404, R"({"detail":"Not found."})"};
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.body.empty()) res.set_content(reply.body, reply.contentType.c_str());
  }

  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quorvel::testing
