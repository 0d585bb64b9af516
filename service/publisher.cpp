/*
 * Settles posts whose time has come, from one background thread, by marking them published or
 * failed in the database; no platform is contacted. run calls publishDue, then sleeps until the
 * interval passes or wake or stop rouses it. For each due post decide picks the account and finds
 * the first reason to refuse, and publishDue stores the result with a notification for the author.
 * The mutex guards the stopping_ and woken_ flags shared between threads, not the database work.
 */
#include "publisher.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "clock.hpp"
#include "crypto.hpp"
#include "records.hpp"
#include "service.hpp"

namespace quorvel::service {

namespace {

// A copy of the columns a decision needs, so the posts can be updated after the query that found
// them has ended.
struct DuePost {
  int64_t id;
  int64_t author;  // 0 when the author is gone
  std::string platform;
  std::string caption;
  std::optional<int64_t> account;
  std::string mediaType;
};

struct Outcome {
  std::optional<int64_t> account;
  std::string error;  // empty: published
};

// What a real platform would refuse, in the order it would find out.
Outcome decide(Database& db, const DuePost& post) {
  // An unknown platform is not an error in itself: its raw name goes into the messages, and the
  // video and caption rules are skipped.
  const PlatformInfo* info = findPlatform(post.platform);
  const std::string name = info ? std::string(info->display) : post.platform;
  Outcome out{post.account, {}};
  // An account named by the post is kept even if it is disconnected. Only a post without one falls
  // back to the author's connected accounts, the default first and then the lowest id.
  if (!out.account && post.author) {
    auto st = db.query(
        "SELECT id FROM social_accounts WHERE user_id = ?1 AND platform = ?2 AND is_connected = 1 "
        "ORDER BY is_default DESC, id LIMIT 1",
        post.author, post.platform);
    if (st.step()) out.account = st.integer(0);
  }
  // Both stay false when there is no account or its row is gone, so those cases end in the "No
  // account is connected" message.
  bool connected = false, expired = false;
  if (out.account) {
    auto st = db.query("SELECT is_connected, is_token_expired FROM social_accounts WHERE id = ?1", *out.account);
    if (st.step()) {
      connected = st.boolean(0);
      expired = st.boolean(1);
    }
  }
  if (!connected)
    out.error = "No " + name + " account is connected. Connect one on the web and schedule the post again.";
  else if (expired)
    out.error = "The " + name + " account's sign-in has expired. Reconnect it on the web and schedule the post again.";
  else if (info && info->needsVideo && post.mediaType != "video")
    out.error = name + " only takes videos.";
  else if (info && utf8Length(post.caption) > info->captionLimit)
    out.error = "The caption is longer than the " + std::to_string(info->captionLimit) + " characters " + name +
                " allows.";
  return out;
}

}  // namespace

void Publisher::start() {
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void Publisher::stop() {
  {
    // Changing the flag under the mutex means run cannot miss it between testing its condition and
    // going to sleep. A round in progress is finished before join returns.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Publisher::wake() {
  {
    std::lock_guard lock(mutex_);
    // The flag outlasts the notification: if a round is running, nobody is waiting on cv_ yet, but
    // the next wait sees woken_ and returns at once.
    woken_ = true;
  }
  cv_.notify_all();
}

void Publisher::run() {
  const auto interval = std::chrono::milliseconds(svc_.options.publishIntervalMs);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The lock is released for the round so that wake and stop need not wait for the database
    // work.
    lock.unlock();
    try {
      publishDue(unixNow());
    } catch (const std::exception& e) {
      // A failed round is retried at the next one; the posts stay due.
      std::fprintf(stderr, "publisher: %s\n", e.what());
    }
    lock.lock();
    cv_.wait_for(lock, interval, [this] { return stopping_ || woken_; });
    // Cleared while the lock is held, so a wake arriving after this point sets it afresh and leads
    // to another round. Several wakes before it merge into one.
    woken_ = false;
  }
}

int Publisher::publishDue(int64_t now) {
  Database& db = svc_.db;
  Database::Transaction tx(db);
  std::vector<DuePost> due;
  {
    // The oldest posts come first, at most 200 a round; with 250 due, the last 50 stay for the
    // next round. The left join keeps posts without media, whose type becomes empty.
    auto st = db.query(
        "SELECT p.id, COALESCE(p.created_by, 0), p.platform, p.caption, p.social_account_id, COALESCE(a.type, '') "
        "FROM posts p LEFT JOIN assets a ON a.id = p.media_asset_id "
        "WHERE p.status IN ('scheduled', 'pending') AND p.scheduled_at <= ?1 ORDER BY p.scheduled_at, p.id LIMIT 200",
        now);
    while (st.step())
      due.push_back({st.integer(0), st.integer(1), st.text(2), st.text(3), st.optionalInteger(4), st.text(5)});
  }
  for (const auto& post : due) {
    const Outcome outcome = decide(db, post);
    const PlatformInfo* info = findPlatform(post.platform);
    const std::string name = info ? std::string(info->display) : post.platform;
    if (outcome.error.empty()) {
      const std::string publishId = toHex(randomBytes(8));
      db.exec("UPDATE posts SET status = 'published', published_at = ?2, social_account_id = ?3, "
              "platform_publish_id = ?4, post_url = ?5, platform_status = 'live', error_message = '', updated_at = ?2 "
              "WHERE id = ?1",
              post.id, now, outcome.account, publishId, "/published/" + publishId + "/");
    } else {
      // A failed status no longer matches the query above, so the post is not tried again until
      // something changes its status.
      db.exec("UPDATE posts SET status = 'failed', social_account_id = ?2, error_message = ?3, "
              "platform_status = 'error', updated_at = ?4 WHERE id = ?1",
              post.id, outcome.account, outcome.error, now);
    }
    if (post.author)
      db.exec("INSERT INTO notifications (user_id, title, message, type, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
              post.author, outcome.error.empty() ? "Post published" : "Post failed",
              outcome.error.empty() ? "Your " + name + " post is live." : "Your " + name + " post failed: " + outcome.error,
              outcome.error.empty() ? "success" : "error", now);
  }
  // Status changes and their notifications are committed together, for the whole batch.
  tx.commit();
  // The count covers failed posts as well as published ones.
  return int(due.size());
}

}  // namespace quorvel::service
