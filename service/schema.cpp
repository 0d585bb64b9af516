/*
 * Builds and upgrades the SQLite tables the service keeps its data in. kSchema holds the whole
 * layout as one script of IF NOT EXISTS statements, so running it again over a filled database
 * changes nothing. createSchema reads the version number that SQLite stores in the database file,
 * refuses a file from a later version, applies the upgrade step to an older one, runs the script
 * and then stamps the number. The stamp comes last, so a run that stops halfway starts over the
 * next time.
 */
#include "schema.hpp"

#include "database.hpp"

namespace quorvel::service {

// Times are whole Unix seconds (UTC). URLs of stored files and published
// posts are kept as paths ("/storage/...") and made absolute when answered,
// so the data survives a restart on another port.
static constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tiers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  monthly_credits REAL NOT NULL,
  position INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  profile_picture TEXT NOT NULL DEFAULT '',
  is_staff INTEGER NOT NULL DEFAULT 0,
  is_superuser INTEGER NOT NULL DEFAULT 0,
  totp_secret TEXT,                      -- base32; NULL when no second factor
  totp_last_step INTEGER NOT NULL DEFAULT 0,
  credits REAL NOT NULL DEFAULT 0,
  tier_id INTEGER REFERENCES tiers(id),
  subscription_active INTEGER NOT NULL DEFAULT 0,
  period_end INTEGER,
  cancel_at INTEGER,
  active_brand_id INTEGER,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS brands (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT '',
  logo_url TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT 'UTC',
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS brand_members (
  brand_id INTEGER NOT NULL REFERENCES brands(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY (brand_id, user_id)
);

-- A sign-in: the access and refresh tokens issued from it die with it.
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);

-- Only the SHA-256 of a token is kept. Its times are in milliseconds, so
-- that a lifetime of one second means one second.
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  expires_ms INTEGER NOT NULL,
  rotated_ms INTEGER
);

CREATE TABLE IF NOT EXISTS mfa_challenges (
  hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS folders (
  id INTEGER PRIMARY KEY,
  brand_id INTEGER NOT NULL REFERENCES brands(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS content_groups (
  id INTEGER PRIMARY KEY,
  brand_id INTEGER NOT NULL REFERENCES brands(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

-- What the object store holds, written when a PUT completes.
CREATE TABLE IF NOT EXISTS objects (
  key TEXT PRIMARY KEY,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS assets (
  id INTEGER PRIMARY KEY,
  brand_id INTEGER NOT NULL REFERENCES brands(id) ON DELETE CASCADE,
  folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL,
  content_group_id INTEGER REFERENCES content_groups(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('image', 'video')),
  status TEXT NOT NULL DEFAULT 'ready',
  source TEXT NOT NULL DEFAULT 'upload',
  aspect_ratio TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '[]',       -- JSON array of text
  is_archived INTEGER NOT NULL DEFAULT 0,
  storage_key TEXT NOT NULL,
  thumbnail_key TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS assets_by_brand ON assets(brand_id, is_archived, created_at);

CREATE TABLE IF NOT EXISTS social_accounts (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  platform TEXT NOT NULL,
  account_name TEXT NOT NULL,
  account_id TEXT NOT NULL,
  profile_image TEXT NOT NULL DEFAULT '',
  is_default INTEGER NOT NULL DEFAULT 0,
  is_connected INTEGER NOT NULL DEFAULT 1,
  is_token_expired INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS posts (
  id INTEGER PRIMARY KEY,
  brand_id INTEGER NOT NULL REFERENCES brands(id) ON DELETE CASCADE,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  platform TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('scheduled', 'pending', 'published', 'failed', 'cancelled')),
  caption TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  hashtags TEXT NOT NULL DEFAULT '[]',   -- JSON array of text
  media_asset_id INTEGER REFERENCES assets(id) ON DELETE SET NULL,
  social_account_id INTEGER REFERENCES social_accounts(id) ON DELETE SET NULL,
  scheduled_at INTEGER NOT NULL,
  published_at INTEGER,
  batch_id TEXT NOT NULL DEFAULT '',
  post_url TEXT NOT NULL DEFAULT '',
  error_message TEXT NOT NULL DEFAULT '',
  platform_publish_id TEXT NOT NULL DEFAULT '',
  platform_status TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS posts_by_time ON posts(brand_id, scheduled_at);
CREATE INDEX IF NOT EXISTS posts_due ON posts(status, scheduled_at);
CREATE INDEX IF NOT EXISTS posts_by_batch ON posts(brand_id, batch_id);

CREATE TABLE IF NOT EXISTS credit_usage (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  feature_key TEXT NOT NULL,
  amount REAL NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  message TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'info',
  is_read INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
)sql";

// Version 2 keeps token times in milliseconds. Tokens are only sign-ins, so an
// older folder just loses them (everyone signs in again); the rest is kept.
static constexpr int kSchemaVersion = 2;

void createSchema(Database& db) {
  // SQLite reports 0 for a file whose version was never set, so a brand-new database takes the
  // same path as an unstamped one that already has tables.
  int version = 0;
  {
    // The block ends the statement's life before the DROP and CREATE statements run; SQLite
    // refuses to drop a table while a read is still open on the same connection.
    auto st = db.query("PRAGMA user_version");
    if (st.step()) version = int(st.integer(0));
  }
  // Has to come before any write, because a newer layout must be left exactly as found. With
  // kSchemaVersion at 2, a file stamped 3 throws here, while 0, 1 and 2 go on.
  if (version > kSchemaVersion)
    throw DatabaseError("the data folder was written by a newer quorvel-content-service");
  // Versions 0 and 1 lose the tokens table so that the script below can create it with the
  // millisecond columns; left in place, the old table would be kept as it is. The sessions rows
  // stay. On a new file IF EXISTS makes this do nothing.
  if (version < 2) db.script("DROP TABLE IF EXISTS tokens;");
  db.script(kSchema);
  // The literal has to match kSchemaVersion, as the constant is not put into the text. Raising
  // only the constant would leave files stamped 2, and a new upgrade step would then run at each
  // start.
  db.script("PRAGMA user_version = 2;");
}

}  // namespace quorvel::service
