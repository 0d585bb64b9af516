/*
 * Puts prepared statements, scripts and transactions on one SQLite connection, with one recursive
 * mutex deciding which thread may use it. Being recursive, it lets a thread run statements inside
 * its own Transaction while other threads wait. SQLite errors become DatabaseError, with the
 * message read while the lock is still held so that it belongs to the failing call. Statements and
 * transactions must be destroyed on the thread that created them, and before the Database.
 */
#include "database.hpp"

namespace quorvel::service {

Statement::Statement(Database& db, std::string_view sql) : db_(&db), lock_(db.mutex_) {
  if (sqlite3_prepare_v2(db.db_, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    throw DatabaseError(std::string("prepare failed: ") + sqlite3_errmsg(db.db_));
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), lock_(std::move(other.lock_)), stmt_(other.stmt_) {
  // Leaves a single owner to finalize the statement; the lock moves along with it, so the mutex is
  // not released in between.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw DatabaseError(std::string("bind failed: ") + sqlite3_errmsg(db_->db_));
}

Statement& Statement::bind(int index, std::nullptr_t) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, because a Statement returned by query() can outlive
// the temporaries passed to it.
Statement& Statement::bind(int index, std::string_view value) {
  check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bindInteger(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DatabaseError(std::string("step failed: ") + sqlite3_errmsg(db_->db_));
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// SQLite reads NULL as the integer 0, so the type is checked first to tell it from a stored 0.
std::optional<int64_t> Statement::optionalInteger(int column) const {
  if (isNull(column)) return std::nullopt;
  return integer(column);
}

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  // The byte count is asked for after the text, when it refers to the UTF-8 form. The copy is
  // needed because SQLite's pointer does not survive the next step.
  return std::string(reinterpret_cast<const char*>(data),
                     size_t(sqlite3_column_bytes(stmt_, column)));
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the message and must be closed, so the
    // message is copied first.
    std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    throw DatabaseError("cannot open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(handle, 5000);
  std::unique_ptr<Database> db(new Database(handle));
  // Foreign key enforcement is a per-connection setting, so it is switched on at each open.
  db->script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
  return db;
}

Database::~Database() { sqlite3_close(db_); }

void Database::script(const char* sql) {
  std::unique_lock lock(mutex_);
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DatabaseError("script failed: " + message);
  }
}

Database::Transaction::Transaction(Database& db) : db_(db), lock_(db.mutex_) {
  db_.script("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
  // Calls SQLite directly because script() throws, which a destructor must not do.
  if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit() {
  db_.script("COMMIT");
  // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace quorvel::service
