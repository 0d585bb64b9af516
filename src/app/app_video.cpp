#include "app/app.hpp"

// Placeholder until this area lands.
namespace quorvel::app {
namespace { APIResult notYet() { return failure("not available yet"); } }
void App::initVideoTools() {}
bool App::IsFFmpegAvailable() { return false; }
APIResult App::ProbeVideo(const std::string&) { return notYet(); }
APIResult App::CheckVideoLimits(const std::string&, const List<std::string>&) { return notYet(); }
APIResult App::CompressVideo(const std::string&, std::int64_t, std::int64_t, const std::string&, std::int64_t) { return notYet(); }
APIResult App::GetPlatformVideoLimits() { return notYet(); }
}  // namespace quorvel::app
