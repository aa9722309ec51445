// Every thread the program starts has ended, or holds still, before static
// destruction begins, however the process ends through exit(): main
// returning (as the tests' main does) or a library calling exit() on its own
// (a driver's fatal error). A thread that still ran then would read tables
// and objects that the static destructors are freeing.
//
// Each thread's owner registers a stop hook: a function that makes the thread
// end and waits until it has. The hooks run once, newest first, on the thread
// that calls exit(), before the destructor of any static object that existed
// when the first hook was registered or when the order was last renewed.
// Each renewal adds an entry to the C library's list of exit handlers, so the
// order is renewed at a few known points (a library loaded, its first use),
// not once per hook.
//
// Every wait of a hook ends by stop_deadline(): the caller of exit() may hold
// a lock that the awaited thread needs. A thread that has not ended by then
// is left running, and the process then ends without static destructors
// (see end_through_exit in platform/process.h).
//
// The program itself defines exit() to end through end_through_exit, so
// there even statics made after the last renewal outlive the threads; the
// renewals serve processes without it (the tests, whose main returns) and
// the C library's own ways out that bypass the program's exit() (returning
// from main, the last thread's pthread_exit).
//
// A process forked from this one runs none of the hooks: its threads are not
// the ones they wait for.
//
// std::_Exit (exit_process) runs no destructors and needs no hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace miravel::platform {

using StopHookId = std::uint64_t;

// Registers `stop`. After the hooks have run (the process is ending), `stop`
// runs at once instead. Objects with static storage made after the last
// renewal are destroyed before the hooks run: a thread that reads such an
// object must make it exist first, or renew the order once it does.
StopHookId add_stop_hook(std::function<void()> stop);

// Forgets a hook whose thread ended and was joined by its owner.
void remove_stop_hook(StopHookId id);

// Puts the hooks ahead of the destructors of every static object made so far
// (for an owner whose thread starts using statics made after its hook).
void renew_stop_hook_order();

// The longest the hooks of an ending process wait, all together.
inline constexpr std::chrono::milliseconds STOP_HOOKS_WAIT{3000};

// Runs every registered hook now, newest first; exit() then finds none. The
// first run sets the deadline of every wait in them, STOP_HOOKS_WAIT from
// now. True when every thread the hooks stop has ended or holds; false when
// a hook had to leave one running, and in a forked process, which runs none.
bool run_stop_hooks();

// When the hooks' waits end: far ahead while no hooks have run.
std::chrono::steady_clock::time_point stop_deadline();

// Said by a hook whose thread has not ended or held by the deadline.
void thread_left_running();

// Whether `thread` is the one that runs the hooks (the one that called
// exit()): a wait for it would never end, since it goes no further than the
// process's end. False while no hooks have run.
bool is_ending_thread(std::thread::id thread);

// Whether this is a process forked from the one that loaded the program
// (a library's helper that did not exec): it has none of the threads the
// hooks wait for, and what they remove is its parent's.
bool in_forked_child();

// Joins `thread`, or detaches it when called on that very thread: exit()
// called inside it (a library giving up) cannot wait for itself, and that
// thread runs no further code of its own.
void join_unless_self(std::thread& thread);

// Starts a thread running `body` that is joined before static destruction.
// `ask_stop` (may be empty) is called first to make it end soon; without it
// the hook waits for `body` to finish (until the deadline). Threads that have finished are joined
// by the next start. Throws std::system_error when no thread can be made.
void start_joined_thread(std::function<void()> body, std::function<void()> ask_stop = {});

}  // namespace miravel::platform
