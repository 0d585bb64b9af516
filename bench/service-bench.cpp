// The service-side benchmarks, one mode per row; bench/service.mjs starts the
// local content service and runs each mode against it.
//
//   service-bench calls    BASE EMAIL PASSWORD ROUNDS COUNT
//   service-bench refresh  BASE EMAIL PASSWORD CALLS
//   service-bench upload   BASE EMAIL PASSWORD ROUNDS FILE
//   service-bench compress ROUNDS INPUT WORKDIR
//
// Each prints what it measured as lines of `key value` for the script, and
// exits non-zero when a side fails (a failed side is no figure).
#include <curl/curl.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/client.hpp"
#include "api/upload.hpp"
#include "video/ffmpeg.hpp"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

// Every failed step in the four modes ends here with exit code 1. std::exit does not unwind the
// stack, so destructors of the caller's local objects do not run.
[[noreturn]] void die(const std::string& what) {
  std::cerr << "service-bench: " << what << "\n";
  std::exit(1);
}

// The steady clock cannot be set back or forward, so a change of the system time during a round
// does not distort the figure.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs one round of each side `rounds` times, the side going first taking
// turns, so that both meet the same state of the machine.
void alternate(int rounds, const std::function<void()>& first, const std::function<void()>& second) {
  // With rounds = 3 the order is first-second, second-first, first-second; an odd number of rounds
  // therefore lets `first` lead once more than `second`.
  for (int r = 0; r < rounds; ++r) {
    if (r % 2) {
      second();
      first();
    } else {
      first();
      second();
    }
  }
}

// Prints the figures in round order on one line: key "raw_s" with 1.5 and 2 gives "raw_s 1.5 2".
// An empty list prints the key alone.
void report(const std::string& key, const std::vector<double>& values) {
  std::cout << key;
  for (double v : values) std::cout << ' ' << v;
  std::cout << std::endl;
}

// Signs in and keeps to the first brand, as the program does after sign-in.
void signIn(api::Client& client, const std::string& email, const std::string& password) {
  auto login = client.Login(email, password);
  if (!login) die("sign-in: " + login.error().message);
  auto brands = client.ListBrands();
  // Three things are ruled out in turn: a failed call, an answer with a null list, and an empty
  // list. Only then is element 0 there to read.
  if (!brands || !*brands || (*brands)->empty()) die("no brand to work in");
  client.SetActiveBrand((**brands)[0].ID);
}

// --- 1,000 sequential calls: the client against bare libcurl --------------

size_t keepBody(char* data, size_t size, size_t count, void* out) {
  // libcurl may hand over a body in several pieces, so each is appended. Returning anything other
  // than the full piece size would make libcurl abort the transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The very request the client sends for ListBrands, on one handle that keeps
// its connection open, the answer read but not decoded.
class RawCalls {
 public:
  // The token and the brand are copied into the headers once, here, so the client must already be
  // signed in. A token the client gets later does not reach this handle.
  RawCalls(const api::Client& client) : url_(client.BaseURL() + "/brands/") {
    handle_ = curl_easy_init();
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    headers_ = curl_slist_append(headers_, "Accept: application/json");
    // curl_slist_append copies the text, so the temporary string may go at the end of the
    // statement.
    headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + client.GetTokens().first).c_str());
    headers_ = curl_slist_append(headers_, ("X-Brand-Id: " + std::to_string(client.GetActiveBrand())).c_str());
    // A name with nothing after the colon tells libcurl to leave that header out.
    headers_ = curl_slist_append(headers_, "Expect:");
  }
  ~RawCalls() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
  }
  void call() {
    std::string body;
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, keepBody);
    // The body is a local of this call, so the pointer has to be set anew each time; the one from
    // the call before points to a string that is gone.
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    long status = 0;
    // curl_easy_perform also returns CURLE_OK for an HTTP error such as 401, so the status is
    // checked separately below. Without that, quick refusals would count as fast calls.
    if (curl_easy_perform(handle_) != CURLE_OK) die("raw call failed");
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 || body.empty()) die("raw call answered " + std::to_string(status));
  }

 private:
  std::string url_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// Each figure is the time of a whole round of `count` calls, not of one call. Both sides use the
// same token and brand, because RawCalls is built from the client after signIn.
int sequentialCalls(const std::string& base, const std::string& email, const std::string& password, int rounds,
                    int count) {
  api::Client client(base);
  signIn(client, email, password);
  RawCalls raw(client);
  std::vector<double> clientTimes, rawTimes;
  auto clientRound = [&] {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      auto brands = client.ListBrands();
      if (!brands || !*brands) die("client call: " + (brands ? std::string("no brands") : brands.error().message));
    }
    clientTimes.push_back(secondsSince(start));
  };
  auto rawRound = [&] {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) raw.call();
    rawTimes.push_back(secondsSince(start));
  };
  clientRound();  // warms both connections and the service's caches
  rawRound();
  // The warm-up rounds wrote their times into the same lists, so these are emptied before the
  // measured rounds.
  clientTimes.clear();
  rawTimes.clear();
  alternate(rounds, clientRound, rawRound);
  report("client_s", clientTimes);
  report("raw_s", rawTimes);
  return 0;
}

// --- 40 concurrent calls with an access token the service no longer takes --

// A loopback proxy in front of the service: it answers 401 to every call
// that carries an expired access token, and counts the refresh calls it
// passes on. Everything else goes to the service unchanged.
class ExpiringProxy {
 public:
  ExpiringProxy(const std::string& serviceBase) {
    // serviceBase is http://127.0.0.1:<port>/api/v1
    const auto hostStart = serviceBase.find("//") + 2;
    const auto pathStart = serviceBase.find('/', hostStart);
    host_ = serviceBase.substr(hostStart, pathStart - hostStart);
    prefix_ = serviceBase.substr(pathStart);
    auto forward = [this](const httplib::Request& req, httplib::Response& res) { pass(req, res); };
    server_.Get(".*", forward);
    server_.Post(".*", forward);
    server_.Patch(".*", forward);
    server_.Delete(".*", forward);
    // The port is bound before the thread starts, so port_ is settled before base() can be asked
    // for it. The loop below then holds the constructor back until the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ExpiringProxy() {
    // stop() makes listen_after_bind return, which lets the join finish. Destroying a std::thread
    // that is still joinable would terminate the process.
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + prefix_; }
  // The set holds whole Authorization header values, so pass() can look one up as it arrives.
  void expire(const std::string& token) {
    std::lock_guard lock(mu_);
    expired_.insert("Bearer " + token);
  }
  int refreshes() const { return refreshes_; }
  int rejected() const { return rejected_; }

 private:
  void pass(const httplib::Request& req, httplib::Response& res) {
    // Counted before the token check, so a refresh call that itself carries an expired token adds
    // to both counters.
    if (req.path.ends_with("/auth/token/refresh/")) ++refreshes_;
    {
      // The lock covers the lookup only and is released before the upstream call, so concurrent
      // requests do not wait for each other's answers.
      std::lock_guard lock(mu_);
      // A request without the header yields an empty string, which is never in the set since each
      // entry begins with "Bearer ". Sign-in therefore passes.
      if (expired_.contains(req.get_header_value("Authorization"))) {
        ++rejected_;
        res.status = 401;
        res.set_content(R"({"detail":"Given token not valid for any token type","code":"token_not_valid"})",
                        "application/json");
        return;
      }
    }
    // Each request gets its own upstream client, so the server's worker threads share no
    // connection.
    httplib::Client upstream("http://" + host_);
    httplib::Headers headers;
    // Besides these two, only the content type is carried over from the request's headers.
    for (const char* name : {"Authorization", "X-Brand-Id"}) {
      if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
    }
    const std::string type = req.get_header_value("Content-Type");
    // req.target still has the query string, which req.path has lost.
    auto answer = req.method == "GET"     ? upstream.Get(req.target, headers)
                  : req.method == "POST"  ? upstream.Post(req.target, headers, req.body, type)
                  : req.method == "PATCH" ? upstream.Patch(req.target, headers, req.body, type)
                                          : upstream.Delete(req.target, headers, req.body, type);
    if (!answer) {
      res.status = 502;
      return;
    }
    res.status = answer->status;
    res.set_content(answer->body, answer->get_header_value("Content-Type"));
  }

  httplib::Server server_;
  std::thread thread_;
  std::string host_, prefix_;
  int port_ = 0;
  std::mutex mu_;
  std::set<std::string> expired_;
  // Handlers run on several server threads while the main thread reads the counts, hence the
  // atomics.
  std::atomic<int> refreshes_{0}, rejected_{0};
};

int concurrentRefresh(const std::string& base, const std::string& email, const std::string& password, int calls) {
  // Declared before the client, so the proxy outlives it.
  ExpiringProxy proxy(base);
  api::Client client(proxy.base());
  signIn(client, email, password);
  bool loggedOut = false;
  client.SetOnLogout([&] { loggedOut = true; });
  // The token is expired only after signIn, whose own calls go through the same proxy and would
  // otherwise be refused.
  proxy.expire(client.GetTokens().first);

  std::atomic<int> answered{0};
  std::mutex errorsMu;
  std::vector<std::string> errors;
  std::latch start(calls);
  std::vector<std::thread> threads;
  for (int i = 0; i < calls; ++i) {
    threads.emplace_back([&] {
      // No thread calls until all have arrived. Otherwise an early thread could have the token
      // renewed before a late one starts, and the late call would never meet the 401.
      start.arrive_and_wait();
      auto brands = client.ListBrands();
      if (brands && *brands) {
        ++answered;
      } else {
        std::lock_guard lock(errorsMu);
        errors.push_back(brands ? "no brands" : brands.error().message);
      }
    });
  }
  for (auto& t : threads) t.join();
  // If 40 calls were all turned away once and shared one refresh, this would read 40 answered, 40
  // rejected, 1 refresh. Failed calls show in these lines, not in the exit code.
  std::cout << "calls " << calls << "\nanswered " << answered << "\nrejected " << proxy.rejected() << "\nrefreshes "
            << proxy.refreshes() << "\nlogged_out " << loggedOut << std::endl;
  if (!errors.empty()) std::cout << "first_error " << errors.front() << std::endl;
  return 0;
}

// --- 1 GiB upload: the client's PUT against curl -T ------------------------

long statusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The key includes its colon. For "VmRSS:    20480 kB", atol skips the blanks and stops before
    // "kB", giving 20480; a key that is not found gives 0.
    if (line.starts_with(key)) return std::atol(line.c_str() + std::string(key).size());
  }
  return 0;
}

// Lets VmHWM start again from the current RSS.
void resetPeakRss() {
  // The temporary stream is flushed and closed at the end of this statement, so the reset has
  // happened when the function returns.
  std::ofstream("/proc/self/clear_refs") << "5";
}

int runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into `args`, which must stay unchanged until execvp has run. The list is
  // built before fork, leaving the child nothing to do but exec.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and does not flush output
    // buffers copied from the parent, which would print their contents twice.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code; 128 stands in so that callers still see a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int uploads(const std::string& base, const std::string& email, const std::string& password, int rounds,
            const std::string& path) {
  api::Client client(base);
  signIn(client, email, password);
  const std::string type = "video/mp4";
  // Both sides ask for a new upload URL for each round, before their clock starts.
  auto presign = [&] {
    auto presigned = client.GetPresignedUpload("bench-upload.mp4", type);
    if (!presigned) die("presign: " + presigned.error().message);
    return presigned->UploadURL;
  };
  std::vector<double> clientRates, curlRates, growthMiB;
  auto clientSide = [&] {
    const std::string url = presign();
    auto file = api::UploadFile::open(path);
    if (!file) die(file.error().message);
    const double bytes = static_cast<double>(file->size());
    // The order matters: reset the peak, note the current RSS, then upload. From 20480 KiB before
    // to a peak of 28672 KiB, the growth is 8192 / 1024 = 8 MiB. The file is opened earlier, so
    // opening it is not counted.
    resetPeakRss();
    const long before = statusKiB("VmRSS:");
    auto start = Clock::now();
    auto sent = api::UploadToPresigned(url, *file, type);
    const double seconds = secondsSince(start);
    if (!sent) die("upload: " + sent.error().message);
    growthMiB.push_back((statusKiB("VmHWM:") - before) / 1024.0);
    // Bytes per second over 2^20 gives MiB/s: 1 GiB in 2 s is 512.
    clientRates.push_back(bytes / seconds / (1 << 20));
  };
  auto curlSide = [&] {
    const std::string url = presign();
    // Opened at its end, so tellg() gives the file's size.
    std::ifstream in(path, std::ios::ate | std::ios::binary);
    const double bytes = static_cast<double>(in.tellg());
    auto start = Clock::now();
    // --fail turns an HTTP error into a non-zero exit code, so a refused upload is not taken for a
    // rate. The time includes starting the curl process.
    int code = runProgram({"curl", "-sS", "--fail", "-o", "/dev/null", "-H", "Content-Type: " + type, "-H", "Expect:",
                           "-T", path, url});
    const double seconds = secondsSince(start);
    if (code != 0) die("curl -T ended with " + std::to_string(code));
    curlRates.push_back(bytes / seconds / (1 << 20));
  };
  alternate(rounds, clientSide, curlSide);
  report("client_mib_s", clientRates);
  report("curl_mib_s", curlRates);
  report("rss_growth_mib", growthMiB);
  return 0;
}

// --- Compression: Tools::Compress against bare ffmpeg ----------------------

constexpr std::int64_t kBoxWidth = 1280, kBoxHeight = 720;
// Kept as text for ffmpeg's command line and turned into a number for Compress, so both sides use
// one value.
constexpr const char* kCrf = "23";

// The arguments Compress gives ffmpeg for this box and quality on a video with
// sound, with the input named by its path instead of the handed-over
// descriptor.
std::vector<std::string> bareArguments(const std::string& ffmpeg, const std::string& input, const std::string& output) {
  std::vector<std::string> args{ffmpeg};
  for (auto& a : video::inputArguments()) args.push_back(a);
  // min() against iw and ih prevents enlarging, and pad rounds odd sides up to even ones. A
  // 1080x1920 input gets the box 1080x720, shrinks to 405x720 and is padded to 406x720. The
  // backslash keeps the comma from ending the filter.
  const std::string box = "scale=min(" + std::to_string(kBoxWidth) + "\\,iw):min(" + std::to_string(kBoxHeight) +
                          "\\,ih):force_original_aspect_ratio=decrease,pad=ceil(iw/2)*2:ceil(ih/2)*2";
  for (std::string a : {std::string("-i"), video::toolPathArgument(input), std::string("-y"), std::string("-progress"),
                        std::string("pipe:1"), std::string("-nostats"), std::string("-c:v"), std::string("libx264"),
                        std::string("-preset"), std::string("medium"), std::string("-crf"), std::string(kCrf),
                        std::string("-vf"), box, std::string("-c:a"), std::string("aac"), std::string("-b:a"),
                        std::string("128k"), std::string("-movflags"), std::string("+faststart"),
                        video::toolPathArgument(output)}) {
    args.push_back(a);
  }
  return args;
}

int compressions(int rounds, const std::string& input, const std::string& dir) {
  video::Tools tools;
  // Init comes first because both sides depend on it: bareSide takes its ffmpeg path from the same
  // tools object.
  if (auto ok = tools.Init(); !ok) die("ffmpeg: " + ok.error().message);
  const std::string ours = dir + "/program.mp4", bare = dir + "/bare.mp4";
  std::vector<double> programTimes, bareTimes;
  auto programSide = [&] {
    auto start = Clock::now();
    auto done = tools.Compress({}, {}, input, ours, kBoxWidth, kBoxHeight, "", std::stoi(kCrf));
    programTimes.push_back(secondsSince(start));
    if (!done) die("compress: " + done.error().message);
  };
  auto bareSide = [&] {
    auto start = Clock::now();
    // ffmpeg's progress lines go where the program reads them: a pipe, drained.
    auto args = bareArguments(tools.ffmpegPath(), input, bare);
    std::string command;
    // The quotes keep the shell from interpreting the parentheses, asterisks and backslashes in
    // the scale filter.
    for (auto& a : args) command += "'" + a + "' ";
    FILE* out = popen((command + "2>/dev/null").c_str(), "r");
    char buf[4096];
    // Were the pipe not read, it could fill up and block ffmpeg. The loop ends when ffmpeg closes
    // its output.
    while (out && fread(buf, 1, sizeof buf, out) > 0) {
    }
    // pclose waits for ffmpeg to exit, so the time taken next covers the whole run. A failed popen
    // becomes -1 and ends in die.
    const int status = out ? pclose(out) : -1;
    bareTimes.push_back(secondsSince(start));
    if (status != 0) die("bare ffmpeg failed");
  };
  alternate(rounds, programSide, bareSide);
  report("program_s", programTimes);
  report("bare_s", bareTimes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  // Done while the process has a single thread, because libcurl's global set-up is not thread-safe
  // everywhere.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The sizes count the mode word too: "calls" plus five values makes 6. A wrong count falls
  // through to the usage text and exit code 2, apart from the 1 of a failed run.
  if (a.size() == 6 && a[0] == "calls") return sequentialCalls(a[1], a[2], a[3], std::stoi(a[4]), std::stoi(a[5]));
  if (a.size() == 5 && a[0] == "refresh") return concurrentRefresh(a[1], a[2], a[3], std::stoi(a[4]));
  if (a.size() == 6 && a[0] == "upload") return uploads(a[1], a[2], a[3], std::stoi(a[4]), a[5]);
  if (a.size() == 4 && a[0] == "compress") return compressions(std::stoi(a[1]), a[2], a[3]);
  std::cerr << "usage: service-bench calls|refresh|upload|compress ... (see the top of service-bench.cpp)\n";
  return 2;
}
