#include "api/upload.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

namespace quorvel::api {

Result<std::size_t> UploadFile::read(char* buffer, std::size_t capacity) {
  const std::uint64_t left = size_ - offset_;
  if (left == 0) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
  auto got = file_.readAt(static_cast<std::int64_t>(offset_), buffer, want);
  if (!got) readError_ = got.error();
  // The length is already announced; a file cut short cannot honour it.
  else if (*got == 0) readError_ = Error{"read " + file_.path() + ": file ended before its " + std::to_string(size_) + " bytes"};
  if (readError_) return std::unexpected(*readError_);
  offset_ += *got;
  return *got;
}

bool UploadFile::seek(std::uint64_t offset) {
  if (offset > size_) return false;
  offset_ = offset;
  return true;
}

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct HeadersDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto r = static_cast<UploadFile*>(data)->read(buffer, size * count);
  return r ? *r : CURL_READFUNC_ABORT;
}

int seekBody(void* data, curl_off_t offset, int origin) {
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  return static_cast<UploadFile*>(data)->seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK
                                                                                 : CURL_SEEKFUNC_FAIL;
}

// What the transfer's progress calls reach: the byte reports and the stop.
struct Watch {
  ByteProgressThrottle& progress;
  const std::stop_token& stop;
};

// curl calls this at least once a second, also while nothing moves.
int watchTransfer(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.stop.stop_requested()) return 1;  // aborts the transfer
  if (sent > 0) watch.progress.update(static_cast<std::uint64_t>(sent));
  return 0;
}

// The storage's answer is closed without being read.
std::size_t discardAnswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Exactly Content-Type and Content-Length: curl's own Accept and
// "Expect: 100-continue" are removed. An empty type is still sent, empty.
Result<std::unique_ptr<curl_slist, HeadersDeleter>> uploadHeaders(const std::string& contentType) {
  if (contentType.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return fail("invalid Content-Type value \"" + contentType + "\"");
  const std::string lines[] = {contentType.empty() ? "Content-Type;" : "Content-Type: " + contentType, "Accept:",
                               "Expect:"};
  std::unique_ptr<curl_slist, HeadersDeleter> headers;
  for (const auto& line : lines) {
    curl_slist* list = curl_slist_append(headers.get(), line.c_str());
    if (!list) return fail("out of memory");
    (void)headers.release();  // `list` is the same list, one line longer
    headers.reset(list);
  }
  return headers;
}

}  // namespace

Result<void> UploadToPresigned(const std::string& uploadURL, UploadFile& file, const std::string& contentType,
                               const UploadLimits& limits, const ByteProgress& onBytes) {
  constexpr std::string_view createContext = "failed to create upload request";
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!url || !easy) return wrap(createContext, Error{"cannot set up a transfer"});
  // Any well-formed URL is taken here, whichever schemes this libcurl was
  // built with; the transfer itself speaks only http and https.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, uploadURL.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return wrap(createContext, Error{curl_url_strerror(rc)});
  auto headers = uploadHeaders(contentType);
  if (!headers) return wrap(createContext, headers.error());

  char detail[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  // Storage speaks HTTP; anything else in the URL is refused, not followed.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);  // a PUT
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(h, CURLOPT_READDATA, &file);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekBody);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &file);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardAnswer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  ByteProgressThrottle progress(file.size(), onBytes);
  Watch watch{progress, limits.stop};
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchTransfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  if (limits.stop.stop_requested()) return wrap("upload request failed", Error{"cancelled"});
  if (CURLcode rc = curl_easy_perform(h); rc != CURLE_OK) {
    if (file.readError()) return wrap("upload request failed", *file.readError());
    if (rc == CURLE_ABORTED_BY_CALLBACK && limits.stop.stop_requested()) {
      return wrap("upload request failed", Error{"cancelled"});
    }
    return wrap("upload request failed", Error{detail[0] ? detail : curl_easy_strerror(rc)});
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300) return fail("upload returned status " + std::to_string(status));
  progress.finish();
  return {};
}

}  // namespace quorvel::api
