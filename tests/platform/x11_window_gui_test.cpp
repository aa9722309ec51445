// What the fault handler takes for a lost X server, against a stand-in
// server: a listening socket under the abstract name Xlib connects to first,
// with no socket file beside it (a private /tmp, a container).
#include "platform/ui/x11_window.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

namespace miravel::gui {
namespace {

struct StandIn {
  int listener = -1;
  int server_end = -1;  // the server's side of the one connection
  int client = -1;      // the program's side
  XServerSocket socket{};

  ~StandIn() { close_all(); }
  void close_all() {
    for (int* fd : {&listener, &server_end, &client}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Listens on `name`, abstract when `abstract`, and connects to it.
  bool open(const std::string& name, bool abstract) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.size() + offset >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path + offset, name.data(), name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), length) != 0 || ::listen(listener, 1) != 0)
      return false;
    client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&a), length) != 0) return false;
    server_end = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return server_end >= 0;
  }

  void server_goes_away() {
    for (int* fd : {&listener, &server_end}) {
      ::close(*fd);
      *fd = -1;
    }
  }
};

// A display number whose abstract X socket is free and whose socket file
// does not exist.
bool open_on_free_display(StandIn& s) {
  for (int n = 9000; n < 9100; ++n) {
    std::string display = ":";
    display += std::to_string(n);
    if (!local_x_server_socket(display.c_str(), s.socket)) return false;
    if (std::filesystem::exists(s.socket.path)) continue;
    if (s.open(s.socket.path, true)) return true;
    s.close_all();
  }
  return false;
}

TEST(XConnectionLost, IsToldByTheConnectionNotBySocketFile) {
  for (bool known : {false, true}) {
    SCOPED_TRACE(known ? "the window's connection known" : "found among the open descriptors");
    StandIn s;
    ASSERT_TRUE(open_on_free_display(s));
    ASSERT_FALSE(std::filesystem::exists(s.socket.path));
    const int connection = known ? s.client : -1;
    // The server runs, though its socket file is nowhere.
    EXPECT_FALSE(x_connection_lost(s.socket, connection));
    // Data waiting to be read is no hang-up.
    ASSERT_EQ(::write(s.server_end, "x", 1), 1);
    EXPECT_FALSE(x_connection_lost(s.socket, connection));
    s.server_goes_away();
    EXPECT_TRUE(x_connection_lost(s.socket, connection));
  }
}

// The connection is found by the socket file's path as well, and only a
// connection to the server counts.
TEST(XConnectionLost, FindsAConnectionByPathAndIgnoresOtherSockets) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("miravel-x11-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    StandIn s;
    const std::string path = (dir / "X5").string();
    ASSERT_TRUE(s.open(path, false));
    std::memcpy(s.socket.path, path.c_str(), path.size() + 1);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);  // some other socket of the process hangs up
    EXPECT_FALSE(x_connection_lost(s.socket, -1));
    s.server_goes_away();
    EXPECT_TRUE(x_connection_lost(s.socket, -1));
    ::close(pair[0]);

    XServerSocket elsewhere{};
    ASSERT_TRUE(local_x_server_socket(":9199", elsewhere));
    EXPECT_FALSE(x_connection_lost(elsewhere, -1)) << "no connection to that server at all";
  }
  std::filesystem::remove_all(dir);
}

TEST(XConnectionLost, LocalSocketOfDisplay) {
  struct Case {
    const char* display;
    const char* path;  // null: not a local server
  };
  const Case cases[] = {
      {":0", "/tmp/.X11-unix/X0"},
      {":12.1", "/tmp/.X11-unix/X12"},
      {"unix:3", "/tmp/.X11-unix/X3"},
      {"unix:3.0", "/tmp/.X11-unix/X3"},
      {"host:0", nullptr},
      {"", nullptr},
      {":", nullptr},
      {":x", nullptr},
  };
  for (const Case& c : cases) {
    XServerSocket s{};
    const bool local = local_x_server_socket(c.display, s);
    EXPECT_EQ(local, c.path != nullptr) << c.display;
    if (c.path) EXPECT_STREQ(s.path, c.path) << c.display;
    else EXPECT_EQ(s.path[0], '\0') << c.display;
  }
}

}  // namespace
}  // namespace miravel::gui
