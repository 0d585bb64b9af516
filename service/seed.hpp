// The demo data loaded by `--seed demo` into an empty database: two users,
// brands, posts over last, this and next month, media with folders, social
// accounts, notifications and credits. Times are relative to the moment of
// seeding, so the calendar always has something to show.
#pragma once

namespace quorvel::service {

struct Service;

namespace demo {

// Demo fixtures, documented in README.md; the command line can replace them.
inline constexpr const char* kUserEmail = "demo@quorvel.test";
inline constexpr const char* kMfaUserEmail = "mfa@quorvel.test";
inline constexpr const char* kPassword = "quorvel-demo-2026";
inline constexpr const char* kTotpSecret = "QUORVELDEMOMFASECRETKEY234567ABC";

}  // namespace demo

// Loads the demo data when the database holds no user yet; gives whether it did.
bool seedDemo(Service& svc);

}  // namespace quorvel::service
