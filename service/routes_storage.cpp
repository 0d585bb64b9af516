// The object store's HTTP face: signed PUTs of uploads, streamed to disk, and
// plain GETs of stored files. Stored files are public by their unguessable
// keys, like the public objects of a cloud bucket.
#include <charconv>
#include <cstdio>
#include <fstream>

#include "clock.hpp"
#include "routes.hpp"

namespace quorvel::service {

namespace fs = std::filesystem;

namespace {

constexpr const char* kObjectPattern = R"(/storage/(.+))";
constexpr size_t kMaxUpload = size_t(4) << 30;  // 4 GiB

// Everything that decides whether a PUT may store its body, checked before
// the body is read: a valid key, a signature over method, key, content type
// and expiry, and an expiry still ahead.
std::optional<Problem> checkUpload(const Service& svc, const httplib::Request& req, const std::string& key) {
  if (!ObjectStore::validKey(key) || key.rfind("uploads/", 0) != 0)
    return Problem{403, "This is not an upload address."};
  const std::string expiresText = req.get_param_value("expires");
  const std::string signature = req.get_param_value("signature");
  int64_t expires = 0;
  const auto [end, ec] = std::from_chars(expiresText.data(), expiresText.data() + expiresText.size(), expires);
  if (expiresText.empty() || ec != std::errc{} || end != expiresText.data() + expiresText.size() ||
      signature.empty())
    return Problem{403, "The upload address is not signed."};
  if (!svc.store.verify("PUT", key, req.get_header_value("Content-Type"), expires, signature))
    return Problem{403, "The signature does not match this upload address and Content-Type."};
  if (unixNow() >= expires) return Problem{403, "The upload address has expired."};
  if (req.has_header("Content-Length")) {
    const std::string length = req.get_header_value("Content-Length");
    uint64_t n = 0;
    std::from_chars(length.data(), length.data() + length.size(), n);
    if (n > kMaxUpload) return Problem{413, "Files of more than 4 GiB are not taken."};
  }
  return std::nullopt;
}

void putObject(Service& svc, const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader& reader) {
  const std::string key = req.matches[1].str();
  if (const auto problem = checkUpload(svc, req, key)) {
    // Read the refused body away so the connection stays usable and the
    // sender sees our answer rather than a reset.
    reader([](const char*, size_t) { return true; });
    res.set_header("Connection", "close");
    return writeProblem(res, *problem);
  }

  // Stream to a part file beside the target and move it into place only
  // when the whole body arrived, so a broken upload never shows as stored.
  const fs::path part = svc.store.partPath(key);
  bool written = true;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    const bool complete = reader([&](const char* data, size_t length) {
      out.write(data, std::streamsize(length));
      return written = bool(out);
    });
    out.close();
    written = written && complete && bool(out);
  }
  if (!written) {
    std::error_code ec;
    fs::remove(part, ec);
    return writeProblem(res, {500, "The upload could not be stored."});
  }
  svc.store.commit(svc.db, key, part, req.get_header_value("Content-Type"));
  res.status = 200;
  res.set_header("ETag", "\"" + std::to_string(fs::file_size(svc.store.pathOf(key))) + "\"");
}

void getObject(Service& svc, const httplib::Request& req, httplib::Response& res) {
  const std::string key = req.matches[1].str();
  std::string contentType;
  if (ObjectStore::validKey(key)) {
    auto st = svc.db.query("SELECT content_type FROM objects WHERE key = ?1", key);
    if (st.step()) contentType = st.text(0);
  }
  const fs::path file = svc.store.pathOf(key);
  std::error_code ec;
  const auto size = contentType.empty() ? 0 : fs::file_size(file, ec);
  if (contentType.empty() || ec) return writeProblem(res, {404, "No such file."});

  // Stored files are whatever people uploaded (SVG included): never let one
  // run as a page of this origin.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Cache-Control", "public, max-age=3600");
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  res.set_content_provider(size, contentType, [in](size_t offset, size_t length, httplib::DataSink& sink) {
    std::vector<char> buf(std::min<size_t>(length, 1 << 16));
    in->seekg(std::streamoff(offset));
    in->read(buf.data(), std::streamsize(buf.size()));
    const auto got = in->gcount();
    if (got <= 0) return false;
    return sink.write(buf.data(), size_t(got));
  });
}

}  // namespace

void addStorageRoutes(httplib::Server& server, Service& svc) {
  server.Put(kObjectPattern, [&svc](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { putObject(svc, req, res, reader); });
  server.Get(kObjectPattern, [&svc](const httplib::Request& req, httplib::Response& res) { getObject(svc, req, res); });

  // A client that waits for "100 Continue" is told at once when its upload
  // would be refused, before it sends a byte.
  server.set_expect_100_continue_handler([&svc](const httplib::Request& req, httplib::Response& res) {
    static const std::regex pattern(kObjectPattern);
    std::smatch match;
    if (req.method == "PUT" && std::regex_match(req.path, match, pattern)) {
      if (const auto problem = checkUpload(svc, req, match[1].str())) {
        // httplib writes only the headers of this answer: say there is no
        // body and that the connection ends, so the client stops at once.
        res.status = problem->status;
        res.set_header("Content-Length", "0");
        res.set_header("Connection", "close");
        return problem->status;
      }
    }
    return 100;
  });
}

}  // namespace quorvel::service
