#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/private_folders.h"
#include "platform/thread_stops.h"

extern char** environ;

namespace miravel {

namespace {

// The user's values of the variables set_own_environment changed.
struct UserValue {
    std::string name;
    std::optional<std::string> value;
};

std::vector<UserValue>& user_values() {
    static std::vector<UserValue>* const v = new std::vector<UserValue>;  // used while the process ends
    return *v;
}

// environ with the user's own values back in place of this process's.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool own = false;
        for (const UserValue& u : user_values()) own = own || u.name == name;
        if (!own) env.emplace_back(entry);
    }
    for (const UserValue& u : user_values()) {
        if (u.value) env.push_back(u.name + "=" + *u.value);
    }
    return env;
}

}  // namespace

void set_own_environment(const char* name, const char* value) {
    bool known = false;
    for (const UserValue& u : user_values()) known = known || u.name == name;
    if (!known) {
        const char* user = std::getenv(name);
        user_values().push_back({name, user ? std::optional<std::string>(user) : std::nullopt});
    }
    setenv(name, value, 1);
}

void exit_process(int status) {
    platform::remove_private_folders();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

std::optional<pid_t> spawn_quiet(const std::vector<std::string>& argv, int stdout_fd, bool search_path) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    const bool out_ok = stdout_fd >= 0
                            ? posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1) == 0
                            : posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
    bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 && out_ok &&
              posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
              posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
              posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    if (ok) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env_text = child_environment();
        std::vector<char*> env;
        env.reserve(env_text.size() + 1);
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        ok = (search_path ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data())
                          : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data())) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (!ok) return std::nullopt;
    return pid;
}

void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool spawn_detached(const std::vector<std::string>& argv) {
    const std::optional<pid_t> started = spawn_quiet(argv, -1, true);
    if (!started) return false;
    const pid_t pid = *started;
    // The child is waited for by its own thread, so it never lingers as a
    // zombie and nothing else of the process has to poll for it. The thread
    // looks every 50 ms, so that it can end at once when the process does
    // (a child still running then is left to the system).
    struct Stop {
        std::mutex m;
        std::condition_variable cv;
        bool asked = false;
    };
    auto stop = std::make_shared<Stop>();
    try {
        platform::start_joined_thread(
            [pid, stop] {
                std::unique_lock lock(stop->m);
                for (;;) {
                    pid_t r;
                    do {
                        r = waitpid(pid, nullptr, WNOHANG);
                    } while (r < 0 && errno == EINTR);
                    if (r != 0) return;
                    if (stop->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop->asked; })) return;
                }
            },
            [stop] {
                std::lock_guard lock(stop->m);
                stop->asked = true;
                stop->cv.notify_all();
            });
    } catch (const std::system_error&) {
        // Without a thread, wait here: the opener returns quickly.
        reap(pid);
    }
    return true;
}

bool open_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    // An absolute path, so that no folder name can read as an option.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) return false;
    return spawn_detached({"xdg-open", absolute.native()});
}

}  // namespace miravel
