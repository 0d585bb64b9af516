// Local files read for real: media made by ffmpeg and ImageMagick
// in a temporary folder, listed, described and sniffed. The same file builds
// for Windows, where named pipes, devices, links and access lists take the
// place of their POSIX kin.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "files/sniff.hpp"
#ifndef _WIN32
#include "support/as_ordinary_user.hpp"
#include "support/special_files.hpp"

extern char** environ;
#endif

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using namespace quorvel;
using namespace quorvel::files;

namespace {

// Paths as the program takes them: UTF-8 text, on every system.
std::string text(const fs::path& path) {
  const auto bytes = path.u8string();
  return std::string(bytes.begin(), bytes.end());
}

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

#ifndef _WIN32

// Runs a program from the search path and waits for it; true when it exits 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// On Windows the folder's name has a blank, as many of a user's folders do.
fs::path makeTempDir() {
#ifdef _WIN32
  const std::string prefix = "quorvel files ";
#else
  const std::string prefix = "quorvel-files-";
#endif
  std::random_device random;
  for (;;) {
    const auto dir = fs::temp_directory_path() / (prefix + std::to_string(random()));
    if (fs::create_directory(dir)) return dir;
  }
}

void writeFile(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> namesOf(const std::vector<FileInfo>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.Name);
  return names;
}

// A fresh temporary folder per test.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override { dir = makeTempDir(); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Real media, made by ImageMagick and ffmpeg (about a second).
class MediaFiles : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
#ifdef _WIN32
    // Wine starts the Linux tools, but what it hands back cannot be waited for.
    GTEST_SKIP() << "no Windows build of ffmpeg or ImageMagick on this machine";
#else
    auto image = [&](const char* name) { return run({"convert", "-size", "8x8", "xc:red", text(dir / name)}); };
    auto video = [&](const char* name, std::vector<std::string> codec) {
      std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16:d=0.1"};
      args.insert(args.end(), codec.begin(), codec.end());
      args.push_back(text(dir / name));
      return run(args);
    };
    ASSERT_TRUE(image("photo.jpg") && image("photo.png") && image("photo.gif") && image("photo.webp") &&
                image("photo.bmp"))
        << "ImageMagick's convert could not make the pictures";
    ASSERT_TRUE(video("clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) &&
                video("clip.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mov"}) &&
                video("clip.webm", {"-c:v", "libvpx"}) && video("clip.mkv", {"-c:v", "mpeg4"}) &&
                video("clip.avi", {"-c:v", "mpeg4"}))
        << "ffmpeg could not make the videos";
#endif
    fs::copy_file(dir / "photo.png", dir / "picture.mp4");
    writeFile(dir / "declared.svg",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>\n");
    writeFile(dir / "indented.svg", "\r\n  \t<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    writeFile(dir / "bare.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"></svg>\n");
    writeFile(dir / "notes.txt", "Shopping list\n- ffmpeg\n- caf\xC3\xA9\n");
    writeFile(dir / "page.html", "\n\n  <!DOCTYPE html><html><body>hi</body></html>");
    writeFile(dir / "doc.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  }
};

TEST_F(MediaFiles, DetectsTypeFromContentAlone) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"photo.jpg", "image/jpeg"},
      {"photo.png", "image/png"},
      {"photo.gif", "image/gif"},
      {"photo.webp", "image/webp"},
      {"photo.bmp", "image/bmp"},
      {"clip.mp4", "video/mp4"},
      {"clip.mov", "video/quicktime"},  // ffmpeg's mov muxer: major and compatible brand "qt  "
      {"clip.webm", "video/webm"},
      {"clip.mkv", "video/webm"},  // the same EBML header
      {"clip.avi", "video/avi"},
      {"picture.mp4", "image/png"},  // the name plays no part
      {"declared.svg", "text/xml; charset=utf-8"},
      {"indented.svg", "text/xml; charset=utf-8"},
      {"bare.svg", "text/plain; charset=utf-8"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"page.html", "text/html; charset=utf-8"},
      {"doc.pdf", "application/pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto type = DetectMimeType(text(dir / c.name));
    ASSERT_TRUE(type) << type.error().message;
    EXPECT_EQ(*type, c.type);
  }
}

TEST_F(TempDir, DetectReportsTheFileSystemsError) {
  writeFile(dir / "empty.mp4", "");
  const auto missing = text(dir / "missing.png");
  const auto empty = text(dir / "empty.mp4");
  const auto folder = text(dir);
  EXPECT_EQ(DetectMimeType(missing).error().message, "open " + missing + ": no such file or directory");
  EXPECT_EQ(DetectMimeType(empty).error().message, "the file is empty");
  EXPECT_EQ(DetectMimeType(folder).error().message, "open " + folder + ": is a directory");
}

TEST_F(TempDir, FileInfoOfFilesAndFolders) {
  writeFile(dir / "picture.mp4", "\x89PNG\r\n\x1A\n-a-picture-");
  writeFile(dir / "empty.mp4", "");
  const auto png = text(dir / "picture.mp4");
  auto info = GetFileInfo(png);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Name, "picture.mp4");
  EXPECT_EQ(info->Path, png);
  EXPECT_EQ(info->Size, static_cast<std::int64_t>(fs::file_size(png)));
  EXPECT_FALSE(info->IsDir);
  EXPECT_EQ(info->MimeType, "image/png");

  // Every key is written, empty or not.
  auto empty = GetFileInfo(text(dir / "empty.mp4"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(toJson(*empty).dump(), R"({"name":"empty.mp4","path":)" + Json(text(dir / "empty.mp4")).dump() +
                                       R"(,"size":0,"is_dir":false,"mime_type":""})");

  auto folder = GetFileInfo(text(dir) + "/");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Name, text(dir.filename()));
  EXPECT_TRUE(folder->IsDir);
  EXPECT_EQ(folder->MimeType, "");

  const auto missing = text(dir / "gone.jpg");
  EXPECT_EQ(GetFileInfo(missing).error().message, "stat " + missing + ": no such file or directory");
}

TEST_F(TempDir, ReadFileBytesReturnsTheWholeFile) {
  std::string content(200 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  writeFile(dir / "big.bin", content);
  writeFile(dir / "empty.mp4", "");
  auto bytes = ReadFileBytes(text(dir / "big.bin"));
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), content.begin(), content.end(),
                         [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }));

  EXPECT_TRUE(ReadFileBytes(text(dir / "empty.mp4"))->empty());
  const auto missing = text(dir / "gone.mov");
  EXPECT_EQ(ReadFileBytes(missing).error().message, "open " + missing + ": no such file or directory");
  EXPECT_EQ(ReadFileBytes(text(dir)).error().message, "open " + text(dir) + ": is a directory");
}

// Whatever is not a plain file is never read: no call waits on a named pipe
// without a writer or reads a device without end. A listing still shows such
// entries, without a type.
TEST_F(TempDir, OnlyRegularFilesAreRead) {
#ifdef _WIN32
  // Windows' kin: a named pipe no client ever connects to, the NUL device
  // and a folder. Neither of the first two lives in a folder.
  const std::string pipeName = "\\\\.\\pipe\\quorvel-files-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::unique_ptr<void, decltype(&::CloseHandle)> closePipe(pipe, &::CloseHandle);
  fs::create_directory(dir / "album.mp4");
  const struct {
    std::string kind, path, reason;
  } specials[] = {{"named pipe", pipeName, "not a regular file (named pipe)"},
                  {"device", "NUL", "not a regular file (device)"},
                  {"folder", text(dir / "album.mp4"), "is a directory"}};
  const std::vector<std::string> listedNames{"album.mp4"};
#else
  const auto specials = ::quorvel::testing::makeSpecialPaths(text(dir));
  const std::vector<std::string> listedNames{"album.mp4", "clip.mp4", "live.mov"};
#endif
  for (const auto& special : specials) {
    SCOPED_TRACE(special.kind);
    const std::string refusal = "open " + special.path + ": " + special.reason;
    EXPECT_EQ(DetectMimeType(special.path).error().message, refusal);
    EXPECT_EQ(ReadFileBytes(special.path).error().message, refusal);
    auto info = GetFileInfo(special.path);
#ifdef _WIN32
    // The standard library cannot stat a pipe or a device on Windows; either
    // way no type is read from it.
    if (!info) continue;
#endif
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->MimeType, "");
  }
  auto listed = ListDirectory(text(dir), true);
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(namesOf(*listed), listedNames);
  for (const auto& entry : *listed) EXPECT_EQ(entry.MimeType, "") << entry.Name;
}

// A file opened once is described through its descriptor: renaming another
// file over its path afterwards changes nothing.
TEST_F(TempDir, FileInfoOfAnOpenedFile) {
  writeFile(dir / "sun.png", "\x89PNG\r\n\x1A\n-a-picture-");
  writeFile(dir / "other.txt", "plain words");
  auto opened = system::RegularFile::open(text(dir / "sun.png"));
  ASSERT_TRUE(opened) << opened.error().message;
#ifdef _WIN32
  // Windows replaces no file that is open; it moves one away, though.
  fs::rename(dir / "sun.png", dir / "moved.png");
#endif
  fs::rename(dir / "other.txt", dir / "sun.png");
  const FileInfo info = GetFileInfo(*opened);
  EXPECT_EQ(info.Name, "sun.png");
  EXPECT_EQ(info.Path, text(dir / "sun.png"));
  EXPECT_EQ(info.Size, 19);
  EXPECT_FALSE(info.IsDir);
  EXPECT_EQ(info.MimeType, "image/png");
}

TEST(SupportedMedia, GoesByTheExtensionAlone) {
  const struct {
    const char* path;
    bool supported;
  } cases[] = {
      {"IMG_0001.JPG", true},      {"clip.final.MP4", true},    {"/home/me/.mp4", true},
      {"a.jpeg", true},            {"a.svg", true},             {"a.m4v", true},
      {"a.WebM", true},            {"notes.txt", false},        {"archive.tar.gz", false},
      {"README", false},           {"folder.v2/movie", false},  {"folder.v2\\movie", false},
      {"trailing.", false},        {"", false},                 {"a.mp4/", false},
      {"a.M\u212AV", true},  // KELVIN SIGN lower-cases to "k"
      {"a.G\u0130F", true},  // CAPITAL I WITH DOT ABOVE lower-cases to "i"
      {"a.\u00E9mp4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSupportedMedia(c.path), c.supported) << c.path;
}

// The rules that whole files above do not reach.
TEST(Sniffing, EdgesOfTheRules) {
  auto sniff = [](std::string_view bytes) {
    return std::string(detectContentType(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  };
  EXPECT_EQ(sniff("  <hTmL>"), "text/html; charset=utf-8");        // letters match in either case
  EXPECT_EQ(sniff("<html"), "text/plain; charset=utf-8");          // no tag-terminating byte yet
  EXPECT_EQ(sniff("<htmlx>"), "text/plain; charset=utf-8");
  EXPECT_EQ(sniff("<p >para"), "text/html; charset=utf-8");
  EXPECT_EQ(sniff(" %PDF-1.4"), "text/plain; charset=utf-8");      // white space is skipped only before markup
  EXPECT_EQ(sniff("\xEF\xBB\xBFhello"), "text/plain; charset=utf-8");
  EXPECT_EQ(sniff("\xFF\xFEh\0i\0"sv), "text/plain; charset=utf-16le");
  EXPECT_EQ(sniff("\x1B[0m colour codes"), "text/plain; charset=utf-8");  // ESC is not binary data
  EXPECT_EQ(sniff("a\0b"sv), "application/octet-stream");
  EXPECT_EQ(sniff(std::string(sniffLength, 'a') + '\0'), "text/plain; charset=utf-8");  // beyond the sniffed bytes
  EXPECT_EQ(sniff("PK\x03\x04rest"), "application/zip");
  // ISO media: the minor version after the major brand is not a brand, and an
  // mp4 brand wins over QuickTime.
  EXPECT_EQ(sniff("\0\0\0\x14" "ftypqt  mp42qt  "sv), "video/quicktime");
  EXPECT_EQ(sniff("\0\0\0\x14" "ftypqt  \0\0\0\0mp42"sv), "video/mp4");
  EXPECT_EQ(sniff("\0\0\0\x18" "ftypqt  \0\0\0\0mp42"sv), "application/octet-stream");  // box longer than the data
}

// QuickTime: "qt  " as the major brand or as a compatible one; nowhere else.
TEST(Sniffing, QuickTimeBrands) {
  auto sniff = [](std::string_view bytes) {
    return std::string(detectContentType(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  };
  const struct {
    std::string_view bytes;
    const char* type;
  } cases[] = {
      {"\0\0\0\x14" "ftypqt  \0\0\x02\0qt  "sv, "video/quicktime"},                  // as ffmpeg writes it
      {"\0\0\0\x0C" "ftypqt  "sv, "video/quicktime"},                                   // major brand alone
      {"\0\0\0\x18" "ftypM4V \0\0\0\0M4V qt  "sv, "video/quicktime"},               // a compatible brand
      {"\0\0\0\x14" "ftypqt  \0\0\0\0isom"sv, "video/quicktime"},
      {"\0\0\0\x18" "ftypisom\0\0\0\0isomqt  "sv, "video/quicktime"},
      {"\0\0\0\x14" "ftypisomqt  isom"sv, "application/octet-stream"},                 // minor version only
      {"\0\0\0\x14" "ftypisom\0\0\0\0avc1"sv, "application/octet-stream"},          // no brand of either
      {"\0\0\0\x14" "ftypqt  \0\0\0\0qt  mp42"sv, "video/quicktime"},               // mp42 beyond the box
      {"\0\0\0\x1C" "ftypqt  \0\0\0\0qt  "sv, "application/octet-stream"},          // box longer than the data
      {"\0\0\0\x15" "ftypqt  \0\0\0\0qt  \0"sv, "application/octet-stream"},        // size not a multiple of 4
      {"\0\0\0\x14" "moovqt  \0\0\0\0qt  "sv, "application/octet-stream"},          // not an ftyp box
      {"\0\0\0\x08" "ftypqt  \0\0\0\0"sv, "application/octet-stream"},              // box too short for a brand
      {"\0\0\0\x14" "ftypQT  \0\0\0\0QT  "sv, "application/octet-stream"},          // brands are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(sniff(c.bytes), c.type) << ::testing::PrintToString(std::string(c.bytes));
}

class Listing : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    writeFile(dir / "a.mp4", "\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom"sv);
    writeFile(dir / "b.txt", "plain words");
    writeFile(dir / ".hidden.mp4", "hidden");
    writeFile(dir / "Z.PNG", "\x89PNG\r\n\x1A\n....");
    writeFile(dir / "empty.mov", "");
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / ".git");
#ifndef _WIN32  // Windows: a named pipe is no entry of a folder, and its links have a test of their own
    fs::create_symlink(dir / "nowhere.jpg", dir / "dangling.jpg");  // its own attributes read; its content cannot
    fs::create_directory_symlink(dir / "sub", dir / "linked");      // a link, not a folder, when not followed
    mkfifo((dir / "pipe.mp4").c_str(), 0600);                       // no writer: must not hold the listing
#endif
  }

  // The names a listing shows of `names`, on this system.
  static std::vector<std::string> made(std::vector<std::string> names) {
#ifdef _WIN32
    std::erase_if(names, [](const std::string& name) {
      return name == "dangling.jpg" || name == "linked" || name == "pipe.mp4";
    });
#endif
    return names;
  }

  static const FileInfo& named(const std::vector<FileInfo>& entries, const std::string& name) {
    return *std::find_if(entries.begin(), entries.end(), [&](const FileInfo& e) { return e.Name == name; });
  }
};

TEST_F(Listing, MediaOnlyKeepsFoldersAndMediaInByteOrder) {
  auto entries = ListDirectory(text(dir), true);
  ASSERT_TRUE(entries) << entries.error().message;
  EXPECT_EQ(namesOf(*entries), made({"Z.PNG", "a.mp4", "dangling.jpg", "empty.mov", "pipe.mp4", "sub"}));
  for (const auto& e : *entries) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(e.Path, text(dir / e.Name));
    const bool folder = e.Name == "sub";
    EXPECT_EQ(e.IsDir, folder);
    const char* type = e.Name == "Z.PNG" ? "image/png" : e.Name == "a.mp4" ? "video/mp4" : "";
    EXPECT_EQ(e.MimeType, type);
  }
  EXPECT_EQ(named(*entries, "empty.mov").Size, 0);
}

TEST_F(Listing, AllEntriesWithoutTheFilter) {
  // The folder is joined with each name and the result cleaned.
  auto entries = ListDirectory(text(dir) + "//sub/..//", false);
  ASSERT_TRUE(entries) << entries.error().message;
  EXPECT_EQ(namesOf(*entries),
            made({"Z.PNG", "a.mp4", "b.txt", "dangling.jpg", "empty.mov", "linked", "pipe.mp4", "sub"}));
  EXPECT_EQ((*entries)[0].Path, text(dir / "Z.PNG"));
#ifndef _WIN32
  const auto& linked = named(*entries, "linked");
  EXPECT_FALSE(linked.IsDir);
  EXPECT_EQ(linked.Size, static_cast<std::int64_t>(text(dir / "sub").size()));  // the link's own size
#endif
  EXPECT_EQ(named(*entries, "b.txt").MimeType, "text/plain; charset=utf-8");
}

TEST_F(Listing, EmptyResultsAndFailures) {
  fs::create_directory(dir / "sub" / "text");
  writeFile(dir / "sub" / "text" / "readme.md", "# notes");
  auto filtered = ListDirectory(text(dir / "sub" / "text"), true);
  ASSERT_TRUE(filtered);
  EXPECT_TRUE(filtered->empty());
  fs::create_directory(dir / "sub" / "empty");
  auto empty = ListDirectory(text(dir / "sub" / "empty"), false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const auto missing = text(dir / "missing");
  EXPECT_EQ(ListDirectory(missing, false).error().message,
            "failed to read directory: open " + missing + ": no such file or directory");
  const auto file = text(dir / "b.txt");
  EXPECT_EQ(ListDirectory(file, true).error().message, "failed to read directory: open " + file + ": not a directory");
}

// A folder and a file named beyond ASCII, with blanks: every answer names
// them as they are.
TEST_F(TempDir, NamesBeyondAsciiAndBlanks) {
  const fs::path folder = dir / u8"Müller 日本 clips";
  fs::create_directory(folder);
  const std::string path = text(folder / u8"Müller 日本.mp4");
  writeFile(pathOf(path), "\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom"sv);

  auto type = DetectMimeType(path);
  ASSERT_TRUE(type) << type.error().message;
  EXPECT_EQ(*type, "video/mp4");
  auto info = GetFileInfo(path);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Name, "Müller 日本.mp4");
  EXPECT_EQ(info->Path, path);
  EXPECT_EQ(info->Size, 24);
  EXPECT_EQ(info->MimeType, "video/mp4");
  auto bytes = ReadFileBytes(path);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(bytes->size(), 24u);

  auto listed = ListDirectory(text(folder), true);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(namesOf(*listed), std::vector<std::string>{"Müller 日本.mp4"});
  EXPECT_EQ((*listed)[0].Path, path);
  EXPECT_EQ((*listed)[0].MimeType, "video/mp4");
  auto parent = ListDirectory(text(dir), false);
  ASSERT_TRUE(parent) << parent.error().message;
  EXPECT_EQ(namesOf(*parent), std::vector<std::string>{"Müller 日本 clips"});
}

#ifdef _WIN32
// Links on Windows are never followed: one to a folder is no folder, one
// that leads nowhere has no type, and neither fails the listing. (The
// standard library tells no link from its target on Windows, so a link may
// also be left out.)
TEST_F(TempDir, LinksAreListedAsThemselves) {
  fs::create_directory(dir / "sub");
  constexpr DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW((dir / "dangling.jpg").c_str(), (dir / "nowhere.jpg").c_str(), unprivileged) ||
      !::CreateSymbolicLinkW((dir / "linked").c_str(), (dir / "sub").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged))
    GTEST_SKIP() << "the system made no symbolic link (error " << ::GetLastError()
                 << "): Windows asks for developer mode or the right to make them, and Wine makes none";
  auto entries = ListDirectory(text(dir), false);
  ASSERT_TRUE(entries) << entries.error().message;
  for (const auto& e : *entries) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(e.IsDir, e.Name == "sub");
    EXPECT_EQ(e.MimeType, "");
  }
  const auto names = namesOf(*entries);
  EXPECT_NE(std::find(names.begin(), names.end(), "sub"), names.end());
}

// A file whose access list lets nobody read it: listed without a type, and
// refused with the system's reason when opened.
TEST_F(TempDir, UnreadableFileIsListedWithoutAType) {
  writeFile(dir / "photo.png", "\x89PNG\r\n\x1A\n....");
  writeFile(dir / "locked.png", "\x89PNG\r\n\x1A\n....");
  const std::wstring locked = (dir / "locked.png").wstring();
  ACL nobody;
  ASSERT_TRUE(::InitializeAcl(&nobody, sizeof nobody, ACL_REVISION));
  auto setAccessList = [&](ACL* acl, SECURITY_INFORMATION protection) {
    return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(locked.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, acl, nullptr);
  };
  ASSERT_EQ(setAccessList(&nobody, PROTECTED_DACL_SECURITY_INFORMATION), static_cast<DWORD>(ERROR_SUCCESS));
  struct Unlock {
    std::function<void()> undo;
    ~Unlock() { undo(); }
  } unlock{[&] { setAccessList(nullptr, UNPROTECTED_DACL_SECURITY_INFORMATION); }};
  const HANDLE probe = ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    GTEST_SKIP() << "the system let the file be read despite its access list: Wine keeps a file's access list "
                    "but does not check it";
  }

  const std::string path = text(dir / "locked.png");
  EXPECT_EQ(DetectMimeType(path).error().message, "open " + path + ": permission denied");
  auto listed = ListDirectory(text(dir), true);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(namesOf(*listed), (std::vector<std::string>{"locked.png", "photo.png"}));
  EXPECT_EQ((*listed)[0].MimeType, "");
  EXPECT_EQ((*listed)[0].Size, 12);
  EXPECT_EQ((*listed)[1].MimeType, "image/png");
}
#else
// Entries the browsing user cannot read, and links that lead nowhere or in a
// circle: each is listed or left out by itself, and the listing goes on. Run
// as an ordinary user (root reads everything, so a root run lists as nobody).
class UnreadableEntries : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    writeFile(dir / "photo.png", "\x89PNG\r\n\x1A\n....");
    writeFile(dir / "locked.png", "\x89PNG\r\n\x1A\n....");
    fs::permissions(dir / "locked.png", fs::perms::none);
    fs::create_directory(dir / "sealed");
    writeFile(dir / "sealed" / "inside.png", "\x89PNG\r\n\x1A\n....");
    fs::permissions(dir / "sealed", fs::perms::none);
    fs::create_symlink("loop.mp4", dir / "loop.mp4");   // points at itself
    fs::create_symlink("pong.mov", dir / "ping.mov");   // and a circle of two
    fs::create_symlink("ping.mov", dir / "pong.mov");
    fs::create_directory_symlink(".", dir / "again");   // the folder inside itself
    writeFile(dir / "notes.txt", "not media");
    writeFile(dir / ".hidden.png", "\x89PNG\r\n\x1A\n....");
  }
  void TearDown() override {
    fs::permissions(dir / "sealed", fs::perms::owner_all);
    TempDir::TearDown();
  }

  // The listing as an ordinary user sees it, as JSON.
  Json listAsUser(const fs::path& folder, bool mediaOnly) {
    return Json::parse(
        quorvel::testing::asOrdinaryUser([&] { return listingJson(folder, mediaOnly).dump(); }));
  }

 private:
  static Json listingJson(const fs::path& folder, bool mediaOnly) {
    auto entries = ListDirectory(text(folder), mediaOnly);
    if (!entries) return Json{{"error", entries.error().message}};
    return toJson(*entries);
  }
};

TEST_F(UnreadableEntries, EachIsListedOrLeftOutByItself) {
  const Json listed = listAsUser(dir, true);
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  std::map<std::string, Json> byName;
  std::vector<std::string> names;
  for (const auto& e : listed) {
    names.push_back(e["name"].get<std::string>());
    byName[names.back()] = e;
  }
  // Hidden and non-media files are left out, and so is the link to the folder
  // itself: a link is not a folder when it is not followed, so the listing can
  // never walk in a circle.
  EXPECT_EQ(names, (std::vector<std::string>{"locked.png", "loop.mp4", "photo.png", "ping.mov", "pong.mov", "sealed"}));
  EXPECT_EQ(byName["photo.png"]["mime_type"], "image/png");
  EXPECT_EQ(byName["locked.png"]["mime_type"], "");  // its content cannot be read: no type, still listed
  EXPECT_EQ(byName["locked.png"]["size"], 12);
  for (const char* link : {"loop.mp4", "ping.mov", "pong.mov"}) {
    EXPECT_EQ(byName[link]["mime_type"], "") << link;
    EXPECT_EQ(byName[link]["is_dir"], false) << link;
  }
  EXPECT_EQ(byName["sealed"]["is_dir"], true);

  // Without the filter the link to the folder itself is there, as a link.
  const Json all = listAsUser(dir, false);
  ASSERT_TRUE(all.is_array()) << all.dump();
  EXPECT_EQ(all[0]["name"], "again");
  EXPECT_EQ(all[0]["is_dir"], false);

  // A folder the user cannot open fails on its own when browsed into.
  const auto sealed = text(dir / "sealed");
  EXPECT_EQ(listAsUser(dir / "sealed", true),
            Json({{"error", "failed to read directory: open " + sealed + ": permission denied"}}));
  // Through the link, the same folder lists as itself.
  const Json again = listAsUser(dir / "again", true);
  ASSERT_TRUE(again.is_array()) << again.dump();
  EXPECT_EQ(again.size(), 6u);
}
#endif

}  // namespace
