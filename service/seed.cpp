/*
 * Fills an empty database with demo data: tiers, two users, brands with pictures and clips, three
 * months of posts, notifications and credit usage. seedDemo does nothing once a user exists;
 * otherwise it runs a Seeder inside one transaction. Seeder::run inserts parents before children
 * and passes the new row ids on, so assets yield the Media lists that posts draw from, and social
 * accounts must be there before posts look them up. Dates are counted from a single moment taken
 * at construction, and the variety in the posts comes from a generator with a fixed seed per
 * brand.
 */
#include "seed.hpp"

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "api.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "images.hpp"
#include "records.hpp"
#include "service.hpp"

namespace quorvel::service {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

// Posts due this close to the seeding moment are left out, so that nothing
// seeded as "scheduled" comes due while someone is still looking at it.
constexpr int64_t kQuietHours = 2;

// Input for brand(), assets(), videos() and posts(). Folders, pictures, tags and clips may be
// empty. For posts() captions must not be empty, as it is indexed modulo its size, and
// postDaysStep must be above 0 or the day loop never ends. Colours need the leading '#', which
// videos() cuts off.
struct BrandSeed {
  const char* name;
  const char* slug;
  const char* description;
  const char* color;
  const char* accent;  // second colour of the pictures
  std::vector<const char*> folders;
  std::vector<const char*> pictures;  // names; the extension is added
  std::vector<const char*> captions;
  std::vector<const char*> tags;
  int imagesPerFolder;
  int postDaysStep;  // a batch every so many days
  std::vector<const char*> clips;  // demo videos (made only when ffmpeg is there)
};

// Built on the first call and kept until the program ends, so the reference stays valid. Order
// matters: the entry at index 0 also gets the carousel, the archived picture and the showcase
// days, and the index shifts each brand's posting days and random seed.
const std::vector<BrandSeed>& brandSeeds() {
  static const std::vector<BrandSeed> seeds = {
      {"Northwind Coffee", "northwind-coffee", "Small-batch roastery and cafes.", "#8B5CF6", "#F59E0B",
       {"Product shots", "Campaigns", "Behind the scenes", "Stories"},
       {"Espresso close-up", "Latte art", "Morning pour-over", "Roastery floor", "Autumn blend bag",
        "Barista at work", "Cold brew bottles", "Cafe window", "Green beans", "Cup and saucer",
        "Croissant pairing", "Weekend market stall", "Grinder detail", "Team tasting", "Menu board",
        "Oat milk flat white", "Delivery van", "Origin trip", "Holiday gift box", "Cupping session",
        "Sunlit counter", "New mugs", "Tamper and portafilter", "Loyalty card"},
       {"Our autumn blend is back: notes of fig, cocoa and toasted hazelnut.",
        "Meet Priya, who has roasted every batch this week.",
        "Three tips for a better pour-over at home.",
        "Cold brew season: steeped for 18 hours, poured over ice.",
        "Weekend market? Find us at stall 12 from 8am.",
        "From farm to cup: a look at our partners in Huila, Colombia.",
        "New mugs have landed in all cafes.",
        "Pairing of the week: single-origin espresso with an almond croissant."},
       {"coffee", "specialtycoffee", "roastery", "northwind", "baristalife"},
       5, 4, {"Roastery tour.mp4", "Latte art reel.mp4", "Cold brew pour.mp4"}},
      {"Bluebird Studio", "bluebird-studio", "Design and illustration studio.", "#3B82F6", "#06B6D4",
       {"Portfolio", "Client work"},
       {"Poster series", "Brand refresh", "Sketchbook", "Studio desk", "Type specimen", "Mural in progress"},
       {"A peek at this month's poster series.", "Case study: a brand refresh for a local bakery.",
        "Sketchbook Sunday.", "We are hiring a junior designer!", "Behind the mural, day three."},
       {"design", "illustration", "studio", "bluebird"},
       2, 6, {"Studio timelapse.mp4"}},
      {"Evergreen Outdoors", "evergreen-outdoors", "Gear and guides for the trail.", "#10B981", "#84CC16",
       {"Trail photos"},
       {"Ridge at sunrise", "Tent pitch", "River crossing", "Pack list flat lay"},
       {"Five trails to walk before the leaves fall.", "How we pack for a two-night trip.",
        "Leave no trace: three habits that matter.", "Sunrise from the ridge this morning."},
       {"hiking", "outdoors", "trail", "evergreen"},
       4, 7, {}},
  };
  return seeds;
}

// Platform sets of the batches, used in turn.
const std::vector<std::vector<std::string>> kBatchPlatforms = {
    {"instagram", "facebook"}, {"linkedin", "twitter"}, {"youtube"}, {"instagram", "tiktok", "facebook"},
    {"linkedin"},              {"instagram", "facebook", "linkedin", "twitter", "tiktok", "youtube"},
    {"tiktok"},                {"facebook", "instagram"},
};

// Holds the state of one seeding run. The methods insert without checking for existing rows, so a
// second run would fail on the UNIQUE slugs and emails.
class Seeder {
 public:
  explicit Seeder(Service& svc) : svc_(svc), db_(svc.db), now_(unixNow()) {}

  // The order follows the ids: users need a tier, brands need an owner, and posts need accounts
  // and media. Posts made before socialAccounts() would find no default account, and the past ones
  // would be marked as failed.
  void run() {
    const int64_t pro = tiers();
    const int64_t demoUser = user(demo::kUserEmail, "Alex", "Morgan", svc_.options.demoPassword, std::nullopt,
                                  pro, 120.0, "#6366F1");
    // This user has a second factor but no tier, which leaves period_end NULL.
    const int64_t mfaUser = user(demo::kMfaUserEmail, "Sam", "Rivera", svc_.options.demoPassword,
                                 svc_.options.demoTotpSecret, std::nullopt, 3.0, "#EC4899");
    socialAccounts(demoUser, mfaUser);

    const auto& seeds = brandSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      // The new local already hides the method of the same name inside its own initialiser, so the
      // call needs "this->".
      const int64_t brand = this->brand(seeds[i], demoUser);
      const auto media = assets(brand, seeds[i], i == 0);
      posts(brand, demoUser, seeds[i], media, int(i));
    }
    // The second user's brand shows a small library without posts: posts() is not called for it,
    // so its captions and day step have no effect.
    const int64_t own = brand({"Rivera Bakery", "rivera-bakery", "Sourdough and pastries.", "#F97316", "#FACC15",
                               {}, {"Sourdough loaf", "Cinnamon buns"}, {"Fresh out of the oven."}, {"bakery"}, 0, 9, {}},
                              mfaUser);
    // assets() reads neither name nor slug, so they are blank here. With no tags the pictures are
    // tagged "demo", with no folders they stay unfiled, and with no clips no video is made.
    assets(own, {"", "", "", "#F97316", "#FACC15", {}, {"Sourdough loaf", "Cinnamon buns"}, {}, {}, 0, 9, {}}, false);

    notifications(demoUser, mfaUser);
    credits(demoUser);
  }

 private:
  struct Media {
    std::vector<int64_t> images;
    std::vector<int64_t> videos;
  };

  // The products are computed as int before they are subtracted, so days must stay below 24856
  // (2^31 / 86400); the largest value used is 200.
  int64_t ago(int days, int hours = 0) const { return now_ - days * 86400 - hours * 3600; }

  // Returns the id of the Pro tier, the only one a seeded user is given.
  int64_t tiers() {
    db_.exec("INSERT INTO tiers (name, slug, monthly_credits, position) VALUES ('Free', 'free', 10, 1)");
    const int64_t pro =
        db_.exec("INSERT INTO tiers (name, slug, monthly_credits, position) VALUES ('Pro', 'pro', 200, 2)").lastId;
    db_.exec("INSERT INTO tiers (name, slug, monthly_credits, position) VALUES ('Business', 'business', 1000, 3)");
    return pro;
  }

  // Stores a generated PNG and hands the key back, so that callers can name and store a picture in
  // one expression. The key has no "/storage/" in front; callers add it for URL columns, while
  // asset rows keep the bare key.
  std::string picture(const std::string& key, int w, int h, const char* from, const char* to, int variant) {
    svc_.store.put(db_, key, "image/png", makePng(w, h, parseColor(from), parseColor(to), variant));
    return key;
  }

  // The avatar key is made from the first name alone, so two users sharing a first name would
  // share one picture. A user with a tier gets a period ending 18 days from now; without one both
  // columns are NULL.
  int64_t user(const char* email, const char* first, const char* last, const std::string& password,
               std::optional<std::string> totp, std::optional<int64_t> tier, double credits, const char* color) {
    const std::string avatar = picture("demo/avatars/" + std::string(first) + ".png", 96, 96, color, "#FFFFFF", 2);
    return db_
        .exec("INSERT INTO users (email, password_hash, first_name, last_name, profile_picture, totp_secret, credits, "
              "tier_id, subscription_active, period_end, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
              email, hashPassword(password), first, last, "/storage/" + avatar, totp, credits, tier, true,
              tier ? std::optional<int64_t>(now_ + 18 * 86400) : std::nullopt, ago(200))
        .lastId;
  }

  // Each user has at most one default account per platform, which defaultAccount() relies on. The
  // demo user has none for twitter or tiktok, so past posts there, unless cancelled, end as failed
  // and show that case.
  void socialAccounts(int64_t demoUser, int64_t mfaUser) {
    struct Account {
      int64_t user;
      const char* platform;
      const char* name;
      bool isDefault, expired;
    };
    const Account accounts[] = {
        {demoUser, "instagram", "@northwind.coffee", true, false},
        {demoUser, "instagram", "@northwind.roastery", false, false},
        {demoUser, "facebook", "Northwind Coffee", true, false},
        {demoUser, "facebook", "Northwind Events", false, true},
        {demoUser, "youtube", "Northwind TV", true, false},
        {demoUser, "linkedin", "Northwind Coffee Co.", true, false},
        {mfaUser, "instagram", "@rivera.bakery", true, false},
    };
    // Counts from 1 and keeps several values distinct: the picture's key and variant, the account
    // id and the age. The first account gets id 17841400000 + 7919 = 17841407919 and is 119 days
    // old.
    int n = 0;
    for (const auto& a : accounts) {
      ++n;
      const std::string image = picture("demo/social/account-" + std::to_string(n) + ".png", 64, 64,
                                        a.isDefault ? "#4F46E5" : "#9CA3AF", "#E0E7FF", n);
      db_.exec("INSERT INTO social_accounts (user_id, platform, account_name, account_id, profile_image, is_default, "
               "is_token_expired, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               a.user, a.platform, a.name, std::to_string(17841400000 + n * 7919), "/storage/" + image, a.isDefault,
               a.expired, ago(120 - n));
    }
  }

  // The slug is UNIQUE in the table and also names the logo's key, so no two brands overwrite each
  // other's logo. The membership row comes second because it needs the new brand's id.
  int64_t brand(const BrandSeed& seed, int64_t owner) {
    const std::string logo = picture("demo/logos/" + std::string(seed.slug) + ".png", 128, 128, seed.color,
                                     seed.accent, 1);
    const int64_t id = db_.exec("INSERT INTO brands (name, slug, description, logo_url, color, timezone, created_at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, 'Europe/London', ?6)",
                                seed.name, seed.slug, seed.description, "/storage/" + logo, seed.color, ago(180))
                           .lastId;
    db_.exec("INSERT INTO brand_members (brand_id, user_id) VALUES (?1, ?2)", id, owner);
    return id;
  }

  // The one place that inserts asset rows. An empty folder or group is stored as NULL, and status
  // is not listed, so it takes the column default 'ready'. Tags are saved as JSON text.
  int64_t asset(int64_t brand, const std::string& name, const char* type, const std::string& key,
                std::optional<std::string> thumbnail, const std::string& ratio, std::optional<int64_t> folder,
                std::optional<int64_t> group, int64_t created, const Json& tags, bool archived = false) {
    return db_
        .exec("INSERT INTO assets (brand_id, folder_id, content_group_id, name, type, source, aspect_ratio, tags, "
              "is_archived, storage_key, thumbnail_key, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, 'upload', ?6, ?7, ?8, ?9, ?10, ?11)",
              brand, folder, group, name, type, ratio, tags.dump(), archived, key, thumbnail, created)
        .lastId;
  }

  // Returns the ids that posts may use. Only the plain pictures and the clips are listed; the
  // carousel and the archived picture are inserted but left out, so no seeded post refers to them.
  // `rich` turns those two extras on.
  Media assets(int64_t brand, const BrandSeed& seed, bool rich) {
    // Large enough for the library's cards and the calendar's previews to look sharp.
    static constexpr std::array<std::pair<int, int>, 4> kSizes = {{{480, 480}, {480, 600}, {640, 360}, {360, 640}}};
    Media media;
    std::vector<int64_t> folders;
    // Positions start at 1 and colours go round the four in kFolderColors, so a fifth folder would
    // reuse the first colour.
    for (size_t i = 0; i < seed.folders.size(); ++i)
      folders.push_back(db_.exec("INSERT INTO folders (brand_id, name, color, position, created_at) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)",
                                 brand, seed.folders[i], kFolderColors[i % std::size(kFolderColors)], int64_t(i + 1),
                                 ago(90))
                             .lastId);
    // The brand id keeps keys apart, since brands number their pictures alike from 1.
    const std::string prefix = "demo/" + std::to_string(brand) + "/";
    // A running clock shared by pictures, carousel and clips. It is moved on before each insert,
    // so later items are newer: 24 pictures at 1800 seconds each end 12 hours after the start.
    int64_t created = ago(60);
    for (size_t i = 0; i < seed.pictures.size(); ++i) {
      // Sizes repeat every four pictures; index 5 gives 5 % 4 = 1, a 480 x 600 portrait.
      const auto [w, h] = kSizes[i % kSizes.size()];
      const std::string key = picture(prefix + "picture-" + std::to_string(i + 1) + ".png", w, h, seed.color,
                                      seed.accent, int(i));
      // The first folders fill up to imagesPerFolder each; the rest stay unfiled.
      const size_t slot = seed.imagesPerFolder > 0 ? i / size_t(seed.imagesPerFolder) : folders.size();
      // With 5 per folder and 4 folders, index 7 falls in slot 1, the second folder, and index 20
      // in slot 4, past the end, so the last four of 24 pictures have no folder. An
      // imagesPerFolder of 0 sets the slot past the end at once, which also avoids dividing by
      // zero.
      const auto folder = slot < folders.size() ? std::optional<int64_t>(folders[slot]) : std::nullopt;
      // The key is passed twice because a picture serves as its own thumbnail.
      media.images.push_back(asset(brand, std::string(seed.pictures[i]) + ".png", "image", key, key,
                                   aspectRatio(w, h), folder, std::nullopt, created += 1800,
                                   Json::array({seed.tags.empty() ? "demo" : seed.tags[0]})));
    }
    // The first clip goes into the last folder; the others stay unfiled.
    const auto clipFolder = folders.empty() ? std::nullopt : std::optional<int64_t>(folders.back());
    // Both paths end in videos(), which adds to `media` and moves `created` by reference. In the
    // rich case it runs after the carousel, so the clips are the newest items.
    if (!rich) {
      videos(brand, prefix, seed, media, created, clipFolder);
      return media;
    }
    // A carousel: three pictures in one content group.
    const int64_t group = db_.exec("INSERT INTO content_groups (brand_id, name, created_at) VALUES (?1, ?2, ?3)",
                                   brand, "Autumn range carousel", created)
                              .lastId;
    // Brand colours are swapped and variants 11 to 13 used, to set these apart from the plain
    // pictures. The modulo picks the second folder, or the only one when there is just one.
    for (int i = 1; i <= 3; ++i) {
      const std::string key = picture(prefix + "carousel-" + std::to_string(i) + ".png", 480, 600, seed.accent,
                                      seed.color, 10 + i);
      asset(brand, "Autumn range " + std::to_string(i) + ".png", "image", key, key, "4:5",
            folders.empty() ? std::nullopt : std::optional<int64_t>(folders[1 % folders.size()]), group,
            created += 600, Json::array({"carousel"}));
    }
    // Dated 75 days back, before the 60 days at which the other assets begin.
    const std::string old = picture(prefix + "archived.png", 240, 240, "#9CA3AF", "#E5E7EB", 3);
    asset(brand, "Old logo.png", "image", old, old, "1:1", std::nullopt, std::nullopt, ago(75), Json::array(), true);
    videos(brand, prefix, seed, media, created, clipFolder);
    return media;
  }

  // Short clips in the brand's colours, made with ffmpeg when the machine
  // has it; none otherwise. Each gets its first frame as a poster.
  void videos(int64_t brand, const std::string& prefix, const BrandSeed& seed, Media& media, int64_t& created,
              std::optional<int64_t> folder) {
    struct Shape {
      int w, h;
    };
    static constexpr Shape kShapes[] = {{480, 270}, {270, 480}, {360, 360}};
    // Without ffmpeg media.videos stays empty. Seeded youtube posts then carry no asset, and
    // tiktok posts fall back to a picture.
    if (!svc_.tools.hasFfmpeg()) return;
    // Turns "#8B5CF6" into "0x8B5CF6". Inside an ffmpeg filter description colours are written in
    // this form.
    const auto hex = [](const char* color) { return "0x" + std::string(color).substr(1); };
    for (size_t i = 0; i < seed.clips.size(); ++i) {
      const Shape shape = kShapes[i % std::size(kShapes)];
      // Describes ffmpeg's gradients source, blending the two brand colours. The seed grows with
      // the index, so clips of one brand differ.
      const std::string pattern = "gradients=c0=" + hex(seed.color) + ":c1=" + hex(seed.accent) +
                                  ":nb_colors=2:speed=0.03:seed=" + std::to_string(7 + i);
      const std::string key = prefix + "clip-" + std::to_string(i + 1) + ".mp4";
      const fs::path file = svc_.store.pathOf(key);
      // ffmpeg does not create missing folders, so this must come before the clip is made.
      fs::create_directories(file.parent_path());
      const std::string thumbnail = key + ".thumb.jpg";
      // A clip that can't be made is skipped before any row is written, so no asset points at a
      // missing file; the next clip is still tried.
      if (!svc_.tools.makeDemoClip(file, svc_.store.pathOf(thumbnail), shape.w, shape.h, 2, pattern)) continue;
      // The files were written straight to their paths and not through put(), so their object rows
      // have to be added separately, for the clip and its poster.
      svc_.store.record(db_, key, "video/mp4");
      svc_.store.record(db_, thumbnail, "image/jpeg");
      media.videos.push_back(asset(brand, seed.clips[i], "video", key, thumbnail, aspectRatio(shape.w, shape.h),
                                   i == 0 ? folder : std::nullopt, std::nullopt, created += 900,
                                   Json::array({"video"})));
    }
  }

  // Gives the id of the user's default account on a platform, or none. batch() stores the result
  // with the post and also uses its absence to decide that a past post failed.
  std::optional<int64_t> defaultAccount(int64_t user, const std::string& platform) {
    auto st = db_.query("SELECT id FROM social_accounts WHERE user_id = ?1 AND platform = ?2 AND is_default = 1",
                        user, platform);
    return st.step() ? std::optional<int64_t>(st.integer(0)) : std::nullopt;
  }

  // A batch every postDaysStep days over last, this and next month; for the
  // first brand also a busy day and one post of each waiting and stopped
  // kind near today, so that the calendar shows every case this month.
  void posts(int64_t brand, int64_t author, const BrandSeed& seed, const Media& media, int brandIndex) {
    // One generator per brand, seeded with 1234, 1235 and so on, is passed by reference through
    // every later step. An extra draw anywhere shifts all the values after it.
    std::mt19937 random(uint32_t(1234 + brandIndex));
    const YearMonth thisMonth = yearMonthOf(now_);
    // Starting at the brand's index makes brands begin with different platform sets. The number
    // goes on into showcase(), and it also picks caption, tags and media.
    int batchNumber = brandIndex;
    for (int offset = -1; offset <= 1; ++offset) {
      const YearMonth ym = addMonths(thisMonth, offset);
      // The first brand posts on days 2, 6, 10 and so on up to 30; the second starts on day 3 with
      // a step of 6. Days beyond the month's end are not reached.
      for (unsigned day = 2 + unsigned(brandIndex); day <= lastDayOf(ym); day += unsigned(seed.postDaysStep)) {
        const Days date{chr::year{ym.year} / chr::month{ym.month} / chr::day{day}};
        // Gives an hour from 8 to 17, either on the hour or at half past.
        const int64_t due = toUnix(date, 8 + int(random() % 10), random() % 2 ? 30 : 0);
        // Comes before the number is taken, so a skipped slot leaves no gap in the numbering.
        if (quiet(due)) continue;
        const int number = batchNumber++;
        batch(brand, author, seed, media, number, kBatchPlatforms[size_t(number) % kBatchPlatforms.size()], due,
              std::nullopt, random);
      }
    }
    if (brandIndex == 0) showcase(brand, author, seed, media, batchNumber, random);
  }

  // Takes leap years into account, so February gives 28 or 29.
  static unsigned lastDayOf(YearMonth ym) {
    return unsigned(chr::year_month_day_last{chr::year{ym.year} / chr::month{ym.month} / chr::last}.day());
  }

  // The window runs from one hour ago, included, to two hours ahead, excluded. At 12:00, a post
  // due at 11:00 or 13:30 is quiet and one due at 14:00 is not.
  bool quiet(int64_t due) const { return due >= now_ - 3600 && due < now_ + kQuietHours * 3600; }

  // A day of this month `offset` days from today, or none when that lies in
  // another month.
  std::optional<Days> dayOfThisMonth(int offset) const {
    // Rounds down to midnight UTC before adding the offset, so the time of day has no influence.
    const Days day = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{now_}}) + chr::days{offset};
    const chr::year_month_day ymd{day};
    const YearMonth ym = yearMonthOf(now_);
    // The year is compared as well as the month. On 31 March an offset of 2 gives 2 April and so
    // none, while -2 gives 29 March.
    if (int(ymd.year()) != ym.year || unsigned(ymd.month()) != unsigned(ym.month)) return std::nullopt;
    return day;
  }

  void showcase(int64_t brand, int64_t author, const BrandSeed& seed, const Media& media, int number,
                std::mt19937& random) {
    struct Group {
      int hour, minute;
      std::vector<std::string> platforms;
      const char* waiting;  // status when the day lies ahead
      const char* stopped;  // status when it has passed; null: as the publisher decides
    };
    // Five groups on one day: more than a day cell lists, and a batch of more
    // than four posts. Two days ahead when this month has them, else behind.
    static const Group kBusyDay[] = {
        {9, 0, {"instagram", "facebook", "linkedin", "twitter", "tiktok"}, "scheduled", nullptr},
        {11, 30, {"instagram"}, "scheduled", nullptr},
        {13, 0, {"facebook", "linkedin"}, "scheduled", nullptr},
        {15, 0, {"youtube"}, "scheduled", nullptr},
        {18, 30, {"instagram"}, "pending", "cancelled"},
    };
    // On 30 April two days ahead is 2 May, so the busy day moves back to 28 April.
    const auto busy = dayOfThisMonth(2) ? dayOfThisMonth(2) : dayOfThisMonth(-2);
    for (const auto& g : kBusyDay) {
      if (!busy) break;
      const int64_t due = toUnix(*busy, g.hour, g.minute);
      if (quiet(due)) continue;
      // On a day gone by, the first four groups have a null status and batch() decides their
      // outcome; the last one turns from "pending" into "cancelled".
      const char* status = due > now_ ? g.waiting : g.stopped;
      // The null test is needed because a std::string must not be built from a null pointer.
      batch(brand, author, seed, media, number++, g.platforms, due,
            status ? std::optional<std::string>(status) : std::nullopt, random);
    }
    // Yesterday a cancelled post, tomorrow one waiting as "pending".
    if (const auto day = dayOfThisMonth(-1))
      batch(brand, author, seed, media, number++, {"facebook"}, toUnix(*day, 10, 0), "cancelled", random);
    // On the last day of a month there is no such post, just as the first day has no cancelled one
    // from the day before.
    if (const auto day = dayOfThisMonth(1))
      batch(brand, author, seed, media, number++, {"linkedin"}, toUnix(*day, 12, 0), "pending", random);
  }

  // Takes one draw for each digit.
  static std::string hexOf(std::mt19937& random, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) out.push_back(kHex[random() % 16]);
    return out;
  }

  // A version 4 UUID drawn from the seed's numbers, so a seeding is repeatable.
  static std::string batchIdOf(std::mt19937& random) {
    // The fixed "4" marks the UUID version and the fixed "a" is one of the allowed variant digits
    // (8, 9, a, b); the other 30 digits are drawn.
    return hexOf(random, 8) + "-" + hexOf(random, 4) + "-4" + hexOf(random, 3) + "-a" + hexOf(random, 3) + "-" +
           hexOf(random, 12);
  }

  // The posts of one scheduling: one per platform, sharing a batch id when
  // there are several. `forced` sets the status; otherwise a past post is
  // published or failed as the publisher would have decided, and a future
  // one waits.
  void batch(int64_t brand, int64_t author, const BrandSeed& seed, const Media& media, int number,
             const std::vector<std::string>& platforms, int64_t due, std::optional<std::string> forced,
             std::mt19937& random) {
    // A single post gets an empty batch id, the same as the column's default, and uses no draws
    // for it.
    const std::string batchId = platforms.size() > 1 ? batchIdOf(random) : std::string();
    // Batch number 10 with 8 captions takes index 2. An empty caption list would divide by zero
    // here.
    const std::string caption = seed.captions[size_t(number) % seed.captions.size()];
    Json tags = Json::array();
    // Takes up to three neighbouring tags, wrapping round: number 4 with 5 tags uses indexes 4, 0
    // and 1. The second condition prevents repeats in a shorter list and skips the modulo for an
    // empty one.
    for (size_t i = 0; i < 3 && i < seed.tags.size(); ++i) tags.push_back("#" + std::string(seed.tags[(size_t(number) + i) % seed.tags.size()]));
    const bool past = due < now_;
    // Every ninth past batch was cancelled before it went out; one future
    // batch in seven waits as "pending".
    const bool cancelled = forced ? *forced == "cancelled" : past && number % 9 == 4;
    // Unforced numbers 3, 10 and 17 wait as pending when they lie ahead. This can't meet the
    // cancelled rule, which needs a past date.
    const bool pending = forced ? *forced == "pending" : !past && number % 7 == 3;

    for (const auto& platform : platforms) {
      // youtube always counts as video, even when there are no clips, and then gets no asset
      // rather than a picture. tiktok counts as video only when clips exist.
      const bool video = platform == "youtube" || (platform == "tiktok" && !media.videos.empty());
      std::optional<int64_t> asset;
      if (video && !media.videos.empty())
        asset = media.videos[size_t(number) % media.videos.size()];
      else if (!video && !media.images.empty())
        asset = media.images[size_t(number) % media.images.size()];
      // Accounts belong to users, not brands, so all brands of one author post through the same
      // accounts.
      const auto account = defaultAccount(author, platform);

      std::string status = pending ? "pending" : "scheduled", error, url, publishId, platformStatus;
      std::optional<int64_t> publishedAt;
      // The order of the tests decides the outcome: cancelled wins, then forced or future posts
      // keep their waiting status, and only the rest can fail or be published. The random failure
      // is drawn last, so posts that fail for a set reason use no draw.
      if (cancelled) {
        status = "cancelled";
      } else if (forced || !past) {
        // waiting as set above
      } else if (!account) {
        status = "failed";
        // The result of findPlatform is used directly, so each name in kBatchPlatforms and the
        // showcase groups must be one it knows.
        error = "No " + std::string(findPlatform(platform)->display) +
                " account is connected. Connect one on the web and schedule the post again.";
        platformStatus = "error";
      } else if (findPlatform(platform)->needsVideo && media.videos.empty()) {
        status = "failed";
        error = std::string(findPlatform(platform)->display) + " only takes videos.";
        platformStatus = "error";
      } else if (random() % 11 == 0) {
        status = "failed";
        error = "The platform was unavailable. Please try again later.";
        platformStatus = "error";
      } else {
        status = "published";
        // Falls 40 to 99 seconds after the due time. This can't reach into the future, because
        // quiet() has already dropped due times within the last hour.
        publishedAt = due + 40 + int64_t(random() % 60);
        // The same 16 digits serve as the publish id and as part of the post's path.
        publishId = hexOf(random, 16);
        url = "/published/" + publishId + "/";
        platformStatus = "live";
      }
      const std::string title = platform == "youtube" ? std::string(seed.name) + " - " + caption.substr(0, 40) : "";
      // Creation is set five days before the due time or before now, whichever is earlier. A post
      // due in ten days was thus created five days ago, not in the future, and one due three days
      // ago was created eight days ago. The update time is the publishing time if there is one,
      // else the creation time.
      db_.exec("INSERT INTO posts (brand_id, created_by, platform, status, caption, title, description, hashtags, "
               "media_asset_id, social_account_id, scheduled_at, published_at, batch_id, post_url, error_message, "
               "platform_publish_id, platform_status, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)",
               brand, author, platform, status, caption, title, platform == "youtube" ? caption : "", tags.dump(),
               asset, account, due, publishedAt, batchId, url, error, publishId, platformStatus,
               std::min(due, now_) - 5 * 86400, publishedAt.value_or(std::min(due, now_) - 5 * 86400));
    }
  }

  void notifications(int64_t demoUser, int64_t mfaUser) {
    struct Note {
      int64_t user;
      const char* title;
      const char* message;
      const char* type;
      bool read;
      int hoursAgo;
    };
    // The texts are fixed and not computed from the seeded rows, so a change to accounts, tiers or
    // posts needs a matching change here. The expired account named below is the one flagged in
    // socialAccounts().
    const Note notes[] = {
        {demoUser, "Welcome to Quorvel", "Your workspace is ready. Connect your social accounts to start posting.", "info", true, 24 * 30},
        {demoUser, "Post published", "Your Instagram post is live.", "success", true, 24 * 3},
        {demoUser, "Post failed", "Your TikTok post failed: no TikTok account is connected.", "error", false, 30},
        {demoUser, "Facebook sign-in expired", "Reconnect Northwind Events to keep posting to it.", "warning", false, 20},
        {demoUser, "Credits topped up", "Your Pro plan added 200 credits.", "info", true, 24 * 12},
        {demoUser, "Weekly summary", "You published 9 posts last week.", "info", false, 6},
        {mfaUser, "Welcome to Quorvel", "Your workspace is ready.", "info", false, 24 * 10},
        {mfaUser, "Two-factor sign-in on", "Your account now asks for a code at sign-in.", "success", true, 24 * 9},
    };
    for (const auto& n : notes)
      db_.exec("INSERT INTO notifications (user_id, title, message, type, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               n.user, n.title, n.message, n.type, n.read, now_ - n.hoursAgo * 3600);
  }

  // Adds history rows only; the balance in users.credits was set by user() and is not reduced by
  // them.
  void credits(int64_t user) {
    const std::pair<const char*, double> usage[] = {{"ai_post_generation", 3.0}, {"ai_post_generation", 1.0},
                                                    {"ai_post_generation", 6.0}, {"ai_image_generation", 5.0},
                                                    {"ai_post_generation", 2.0}};
    // Lowered by 3 before each use, so the five rows date from 17, 14, 11, 8 and 5 days ago.
    int day = 20;
    for (const auto& [feature, amount] : usage)
      db_.exec("INSERT INTO credit_usage (user_id, feature_key, amount, created_at) VALUES (?1, ?2, ?3, ?4)", user,
               feature, amount, ago(day -= 3));
  }

  static constexpr const char* kFolderColors[] = {"#F59E0B", "#6366F1", "#10B981", "#EC4899"};

  Service& svc_;
  Database& db_;
  // Read once, so that past and future are judged against the same moment however long the
  // pictures and clips take to make.
  int64_t now_;
};

}  // namespace

// Returns true only when the data was written. A single existing user is enough to leave the
// database alone.
bool seedDemo(Service& svc) {
  {
    auto st = svc.db.query("SELECT COUNT(*) FROM users");
    // COUNT(*) yields one row even for an empty table, so the result of step() needs no test.
    st.step();
    if (st.integer(0) > 0) return false;
  }
  // Puts all rows in one commit, so an exception in run() never reaches it. Clip files that ffmpeg
  // writes are outside the transaction.
  Database::Transaction tx(svc.db);
  Seeder(svc).run();
  tx.commit();
  return true;
}

}  // namespace quorvel::service
