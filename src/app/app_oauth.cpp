#include "app/app.hpp"

// Placeholder until this area lands.
namespace quorvel::app {
namespace { APIResult notYet() { return failure("not available yet"); } }
APIResult App::LoginWithGoogle() { return notYet(); }
void App::CancelOAuth() {}
}  // namespace quorvel::app
