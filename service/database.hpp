// A thin layer over one SQLite connection. Every statement is prepared and
// its values are bound; no SQL text is ever built from outside input.
//
// One connection serves all threads. A Statement holds the connection's lock
// for as long as it lives, and a Transaction holds it from BEGIN to COMMIT, so
// a handler's reads and writes inside a transaction see one consistent state.
// Keep statements short-lived: never hold one across slow work (ffmpeg, I/O).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvel::service {

// SQLite failing underneath us (disk full, corrupt file) is not something a
// request can recover from; it surfaces as a 500 through the server.
struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Database;

class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds the values to ?1, ?2, ... in order.
  template <class... Values>
  Statement& bindAll(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, bool value) { return bindInteger(index, value ? 1 : 0); }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Statement& bind(int index, T value) {
    return bindInteger(index, int64_t(value));
  }
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Advances to the next row; false when there is none.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool isNull(int column) const;
  int64_t integer(int column) const;
  std::optional<int64_t> optionalInteger(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool boolean(int column) const { return integer(column) != 0; }

 private:
  Statement& bindInteger(int index, int64_t value);
  void check(int rc) const;

  Database* db_;
  std::unique_lock<std::recursive_mutex> lock_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  static std::unique_ptr<Database> open(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  template <class... Values>
  Statement query(std::string_view sql, const Values&... values) {
    Statement st(*this, sql);
    st.bindAll(values...);
    return st;
  }

  struct Change {
    int64_t lastId = 0;
    int64_t rows = 0;
  };
  // Runs one statement that returns no rows, with its values bound.
  template <class... Values>
  Change exec(std::string_view sql, const Values&... values) {
    std::unique_lock lock(mutex_);
    query(sql, values...).run();
    return {sqlite3_last_insert_rowid(db_), sqlite3_changes64(db_)};
  }

  // Runs a fixed script (schema); never with outside input.
  void script(const char* sql);

  // BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed uncommitted.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

   private:
    Database& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
  };

 private:
  friend class Statement;
  explicit Database(sqlite3* db) : db_(db) {}

  sqlite3* db_;
  std::recursive_mutex mutex_;
};

}  // namespace quorvel::service
