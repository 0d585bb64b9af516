/*
 * Runs the content service as a child process on a temporary folder of its own and tells the tests
 * where it listens. The constructor only starts it; ready() waits for the address line on the
 * child's stdout, and port, origin and base URL hold only after that. output_ is open while that
 * line is still unread, and pid_ is positive while there is a child to end. The demo password and
 * TOTP secret are made here and handed over as flags, so tests and service share them.
 */
#include "service_process.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvel::service_test {

namespace fs = std::filesystem;

namespace {

std::string serviceBinary() {
  if (const char* path = std::getenv("QUORVEL_CONTENT_SERVICE"); path && *path) return path;
  throw std::runtime_error("QUORVEL_CONTENT_SERVICE is not set (run the test through ctest)");
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) throw std::runtime_error("RAND_bytes");
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Reads one line from fd, waiting at most `limit`.
std::string readLine(int fd, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char c;
  // Short polls keep the deadline in force even when nothing arrives. Timeout, end of file and
  // read error all give an empty string, and a half-read line is dropped.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return {};
}

}  // namespace

const DemoSecrets& demoSecrets() {
  // Made once per test program, so every service it starts, and each restart, gets the same
  // password and secret.
  static const DemoSecrets secrets = [] {
    DemoSecrets s;
    s.password = "pw-" + hex(randomBytes(8));
    s.totpSecret = randomBytes(20);
    s.totpBase32 = base32(s.totpSecret);
    return s;
  }();
  return secrets;
}

std::string base32(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Left-over bits are filled up with zeros and no = padding is added. The byte 0xff gives 31 and
  // then 28, so "74"; the 20-byte secret is 160 bits, exactly 32 letters.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::string totpCode(std::string_view secret, int64_t unixSeconds) {
  // Second 59 lies in step 1. The counter is written with its highest byte first, as TOTP
  // requires.
  uint64_t step = uint64_t(unixSeconds / 30);
  unsigned char counter[8];
  for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<unsigned char>(step & 0xff);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), int(secret.size()), counter, sizeof counter, digest, &length);
  // The offset is 0 to 15, so the four bytes read end at index 18 at most, inside the 20-byte
  // SHA-1 digest. The padding below keeps leading zeros: 42 becomes "000042".
  const int offset = digest[19] & 0x0f;
  const uint32_t binary = (uint32_t(digest[offset] & 0x7f) << 24) | (uint32_t(digest[offset + 1]) << 16) |
                          (uint32_t(digest[offset + 2]) << 8) | uint32_t(digest[offset + 3]);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", binary % 1000000);
  return buf;
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraFlags) {
  const fs::path base = fs::temp_directory_path() / "quorvel-service-test-XXXXXX";
  std::string templ = base.string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  dataDir_ = templ;

  // Port 0 lets the system choose a free one, which ready() learns from the printed line. The
  // service's data goes in a subfolder, apart from stderr.log.
  args_ = {serviceBinary(), "--port", "0", "--data", (dataDir_ / "data").string(),
           "--seed", "demo", "--publish-interval-ms", "100",
           "--demo-password", demoSecrets().password,
           "--demo-totp-secret", demoSecrets().totpBase32};
  args_.insert(args_.end(), extraFlags.begin(), extraFlags.end());
  start();
}

void ServiceProcess::start() {
  // The pointers lead into args_, which must not change before execv.
  std::vector<char*> argv;
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);

  // stdout is the pipe that carries the address line; stderr goes to a file
  // shown when the run ends, so that a service left behind by a crashed test
  // cannot hold the test's own output open.
  int out[2];
  // Close-on-exec keeps these descriptors out of other children; the copies dup2 makes on 1 and 2
  // do not carry the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int err = ::open((dataDir_ / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    if (err >= 0) ::dup2(err, 2);
    // The service dies with the test, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the test ended before prctl took effect, no death signal would come, so a changed parent
    // means leaving at once.
    if (::getppid() != parent) ::_exit(1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (err >= 0) ::close(err);
  if (pid_ < 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + args_[0]);
  }
  // The write end is closed in the parent, so a service that dies early ends readLine at once
  // instead of after the full wait.
  output_ = out[0];
}

ServiceProcess& ServiceProcess::ready() {
  if (output_ < 0) return *this;
  // Seeding makes pictures, clips and password hashes: allow a loaded machine time.
  baseUrl_ = readLine(output_, std::chrono::seconds(120));
  ::close(output_);
  output_ = -1;
  const std::string prefix = "http://127.0.0.1:";
  const auto slash = baseUrl_.find('/', prefix.size());
  if (baseUrl_.rfind(prefix, 0) != 0 || slash == std::string::npos || baseUrl_.substr(slash) != "/api/v1")
    throw std::runtime_error("the service printed \"" + baseUrl_ + "\" instead of its base URL");
  port_ = std::stoi(baseUrl_.substr(prefix.size(), slash - prefix.size()));
  origin_ = baseUrl_.substr(0, slash);
  return *this;
}

ServiceProcess::~ServiceProcess() { shutdown(); }

void ServiceProcess::stop() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
  // waitpid returns only when the child is gone, so nothing still writes to the folder when it is
  // reused or removed. A second call does nothing.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

ServiceProcess& ServiceProcess::restart() {
  // Waits for the first start to finish, so that seeding is not cut short. The data stays, but the
  // port may change, so read it again afterwards.
  ready();
  stop();
  start();
  return ready();
}

void ServiceProcess::shutdown() {
  stop();
  std::ifstream log(dataDir_ / "stderr.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (!text.empty()) std::fprintf(stderr, "--- quorvel-content-service said:\n%s", text.c_str());
  // This runs in the destructor, so a failed removal goes into ec instead of throwing.
  std::error_code ec;
  fs::remove_all(dataDir_, ec);
}

}  // namespace quorvel::service_test
