// Desktop notifications over a real D-Bus: a session bus of the test's own,
// on which the test plays the desktop's notification service. It checks what
// the program asks the service to show, that a click comes back as the
// notification's target, and that nothing goes wrong when no service runs.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "shell/window/desktop/desktop_notifications.hpp"
#include "shell/window/display/processes.hpp"
#include "shell/window/frame/main_thread.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::shell {
namespace {

using namespace std::chrono_literals;
namespace t = quorvel::testing;

// Plays the notification service on a private session bus and drives FreedesktopNotifier against
// it. The fixture starts the bus and points the environment at it, and a test then builds the
// service before it shows anything. The service answers on its own thread and GMainContext,
// recording calls in lists that the test reads under a mutex. The test's thread meanwhile turns
// the default main context through turnUntil, which lets posted work run and clicks come back. The
// XML declares what the service offers; the inputs of Notify must agree with the format string
// that onCall unpacks.
constexpr char kInterface[] = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>)";

// What one Notify call carried, copied into strings of its own because the originals belong to the
// message. desktopEntry stays empty when the hint is missing.
struct Shown {
  std::string appName, icon, summary, body, desktopEntry;
  std::vector<std::string> actions;
};

// The desktop's notification service, on a connection and a thread of its
// own: the program's calls to it block the test's main loop.
class NotificationService {
 public:
  // Returns only after serve has run on the new thread, so connection_ is set and the bus has
  // answered the request for the name before a test goes on.
  explicit NotificationService(const std::string& address) {
    std::promise<void> ready;
    thread_ = std::thread([&] {
      // Has to precede serve: GDBus delivers calls on a registered object to the context that was
      // the thread's default at registration. This is what makes onCall run on this thread.
      g_main_context_push_thread_default(context_);
      serve(address);
      ready.set_value();
      while (!stopping_) g_main_context_iteration(context_, TRUE);
      // Undoes serve on the thread that ran it. Closing the connection also makes the bus release
      // the service's name.
      g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
      g_main_context_pop_thread_default(context_);
    });
    ready.get_future().wait();
  }
  ~NotificationService() {
    // The flag is set before the wakeup. In the other order the thread could wake, see the old
    // value and block again in its next iteration, and join would hang.
    stopping_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
    // Only after the join, since the thread uses the context until its last step.
    g_main_context_unref(context_);
  }

  void serve(const std::string& address) {
    // A private connection, not the one GDBus shares within a process, so that service and
    // notifier are separate peers on the bus. The second flag makes GDBus register with the bus on
    // connecting.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationService::onCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name finds the
    // object behind it. `this` comes back as the `data` of onCall.
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Can be released at once, as the registration holds its own reference to the interface
    // description.
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // Imitates a user's click on the notification with this id, the one Notify returned. The signal
  // goes to no particular receiver, and the flush ensures it has been sent when the method
  // returns.
  void click(guint32 id) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  std::size_t shownCount() {
    std::lock_guard lock(mu_);
    return shown_.size();
  }
  // Hands out a copy, so the caller can read it without the lock while the service thread adds
  // more. An index past the end throws.
  Shown shown(std::size_t i) {
    std::lock_guard lock(mu_);
    return shown_.at(i);
  }
  bool anyClosed() {
    std::lock_guard lock(mu_);
    return !closed_.empty();
  }

 private:
  // Runs on the service thread for each incoming call and tells the methods apart by name. The
  // lock is held just while a list is changed, not while replying.
  static void onCall(GDBusConnection* connection, const char*, const char*, const char*, const char* method,
                     GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<NotificationService*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      // The format ^as reads up to the null pointer, which therefore has to end the array.
      const char* caps[] = {"actions", "body", "body-markup", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "quorvel", "1", "1.2"));
    } else if (name == "Notify") {
      const char *app, *icon, *summary, *body;
      guint32 replaces;
      GVariant *actions, *hints;
      gint32 timeout;
      // The & strings are borrowed from args and must not be freed, while @ yields new references
      // to actions and hints, which are released below.
      g_variant_get(args, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      Shown n{app, icon, summary, body, "", {}};
      const char* entry = nullptr;
      // `entry` points into hints, so it is copied before hints is released.
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) n.desktopEntry = entry;
      gsize count = 0;
      const gchar** list = g_variant_get_strv(actions, &count);
      for (gsize i = 0; i < count; ++i) n.actions.push_back(list[i]);
      // Frees the array alone; its strings belong to `actions`, which is why that is released only
      // after the loop has copied them.
      g_free(list);
      g_variant_unref(actions);
      g_variant_unref(hints);
      guint32 id = 0;
      {
        std::lock_guard lock(self.mu_);
        self.shown_.push_back(n);
        // The id is the count after adding, so ids start at 1 and the notification at index 0 has
        // id 1. Taking it under the same lock keeps index and id in step.
        id = guint32(self.shown_.size());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(args, "(u)", &id);
      {
        std::lock_guard lock(self.mu_);
        self.closed_.push_back(id);
      }
      g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "NotificationClosed",
                                    g_variant_new("(uu)", id, 3u), nullptr);
      // CloseNotification declares no output, so the reply is empty, but it must still be sent for
      // the caller's call to complete.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GMainContext* context_ = g_main_context_new();
  // Written by the test's thread and read by the service's, hence atomic.
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::mutex mu_;
  std::vector<Shown> shown_;
  std::vector<guint32> closed_;
};

// Turns the main loop until `condition` holds or a while has passed.
bool turnUntil(auto condition, std::chrono::milliseconds patience = 10s) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // FALSE keeps this from blocking, so the condition and the deadline are looked at again after
    // each short sleep even when no event arrives.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class DesktopNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = t::currentEnvironment();
    ASSERT_TRUE(t::startSessionBus(bus_, env, tmp_.file("dbus.log"), address_)) << t::readFile(tmp_.file("dbus.log"));
    // Before anything in this process has looked for the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }

  FreedesktopNotifier makeNotifier() {
    return FreedesktopNotifier("Quorvel", "com.quorvel.Desktop", runOnMainThread,
                               [this](const std::string& target) { clicked.push_back(target); });
  }

  // Members are destroyed in reverse order, so bus_ goes before the directory that holds its log.
  t::TempDir tmp_;
  std::optional<t::Child> bus_;
  std::string address_;
  std::vector<std::string> clicked;
};

TEST_F(DesktopNotifications, ShowsPlainTextAndAClickHandsBackTheTarget) {
  // Built before the notifier, so the name is taken before the first show, and the service is
  // destroyed after the notifier.
  NotificationService service(address_);
  auto notifier = makeNotifier();
  notifier.show({.title = "Post published", .body = "Spring <sale> & more", .target = "calendar:2026-12-16"});
  ASSERT_TRUE(turnUntil([&] { return service.shownCount() == 1; }));
  const Shown n = service.shown(0);
  EXPECT_EQ(n.appName, "Quorvel");
  EXPECT_EQ(n.icon, "com.quorvel.Desktop");
  EXPECT_EQ(n.desktopEntry, "com.quorvel.Desktop");
  EXPECT_EQ(n.summary, "Post published");
  EXPECT_EQ(n.body, "Spring &lt;sale&gt; &amp; more");  // the service would read markup
  // Actions alternate between key and label, so one action takes two entries. The key "default" is
  // the one click sends.
  ASSERT_GE(n.actions.size(), 2u);
  EXPECT_EQ(n.actions[0], "default");

  service.click(1);
  ASSERT_TRUE(turnUntil([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::string>{"calendar:2026-12-16"});

  // Once the notifier is closed, a click on what it showed reaches nobody.
  notifier.show({.title = "Post failed", .body = "", .target = "calendar:2026-12-17"});
  ASSERT_TRUE(turnUntil([&] { return service.shownCount() == 2; }));
  notifier.close();
  EXPECT_TRUE(turnUntil([&] { return service.anyClosed(); })) << "the shown notification stayed open";
  // Id 2 belongs to the second notification, so a click that still got through would add its
  // target to `clicked`.
  service.click(2);
  // The condition never holds, so this simply turns the loop for 300 ms to give a stray click time
  // to arrive. The false it returns is expected and ignored.
  turnUntil([] { return false; }, 300ms);
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(DesktopNotifications, WithoutAServiceNothingIsShownAndNothingFails) {
  // No NotificationService is built in this test, so the bus runs but nobody owns the notification
  // name.
  auto notifier = makeNotifier();
  bool posted = false;
  notifier.show({.title = "Post published", .body = "b", .target = "calendar:2026-12-16"});
  runOnMainThread([&] { posted = true; });  // after the show, in order
  // Once the flag is set, the work that show posted earlier has had its turn in the loop, so the
  // check that follows does not come too soon.
  ASSERT_TRUE(turnUntil([&] { return posted; }));
  EXPECT_TRUE(clicked.empty());
  // Closing has to work as well when no notification was ever shown.
  notifier.close();
}

}  // namespace
}  // namespace quorvel::shell
