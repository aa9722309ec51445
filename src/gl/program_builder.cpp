#include "gl/program_builder.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "gl/program_use.h"
#include "platform/shader_cache.h"
#include "platform/thread_priority.h"
#include "platform/thread_stops.h"
#include "platform/ui/gui.h"

namespace miravel {

namespace {

// One request as a thread works on it: the uses still to draw here, and
// whether the program goes to the UI thread at the end.
struct Job {
  ProgramRequest request;
  std::vector<ProgramUse> uses;
  std::vector<ProgramUse> drawn;  // of its uses, those drawn so far
  bool hand_over = true;          // false: only its uses are drawn (the program was built elsewhere)
  bool waited_for = false;
};

// Later work yields to what frames wait for by this much nice.
constexpr int LATER_NICE_STEP = 10;

// The longest a thread waits for the driver's cache writer after a drawing
// (it runs at the lowest priority: on a busy machine a write takes seconds).
constexpr double CACHE_WRITE_WAIT_SECONDS = 20.0;

// Enough of a shader (a loop, functions of the library) for the compiler to
// make what it makes on its first run.
constexpr std::string_view WARM_UP_TEXT =
    "#version 330 core\nin vec2 vUv;\nout vec4 fragColor;\nuniform float uT;\n"
    "void main() { float s = 0.0; for (int i = 0; i < 8; ++i) s += sin(vUv.x * float(i) + uT);\n"
    "  fragColor = vec4(s, fract(s), exp(-s * s), 1.0); }\n";

}  // namespace

struct ProgramBuilder::State {
  // Each GL context holds megabytes of the driver's own once it has
  // compiled, so the threads share one and take it in turns: the thread for
  // later work holds it only while the first has nothing to do. The second
  // context is the first thread's, for a wish that comes while the other is
  // in the middle of a step (which at its lower priority may take long).
  // The contexts live as long as the state: a thread left behind by stop()
  // may still use its own, so stop() destroys them only once every thread
  // has ended, and otherwise they stay to the end of the process.
  struct Context {
    std::unique_ptr<gui::SharedGlContext> gl;
    std::unique_ptr<UseTargets> targets;  // made in it, the first time it is current
    int holder = -1;                      // the thread it is current on; under `m`
  };
  struct Thread {
    std::thread thread;
    std::thread::id id;  // kept when the thread is detached
    int nice = 0;
    bool takes_waited_for = false;  // and the uses of programs drawn now
    bool takes_later = false;
    bool flushes_when_idle = false;
    // Under `m`:
    int context = -1;         // the one current on this thread
    std::string in_progress;  // the key worked on
    bool busy = false;
    bool ended = false;  // left its loop; touches nothing more
  };

  std::mutex m;
  std::condition_variable wake;   // work, a stop, or the first thread falling idle
  std::condition_variable ended;  // a thread left its loop
  std::deque<Job> waited_for;     // what frames wait for
  std::deque<Job> soon;           // uses of programs drawn now
  std::deque<Job> later;          // what may show later
  std::vector<Done> done;
  std::vector<Context> contexts;
  std::vector<Thread> threads;
  bool stop = false;
  bool leave_gl = false;    // the process is ending, or a thread was left behind: no GL at the end
  bool idle_flush = false;  // a flush of the contexts is due once idle
  bool failed = false;
  bool stopped = false;  // stop() ran
  std::size_t idle_flushes = 0;
  platform::StopHookId stop_hook = 0;

  ~State() {
    // Only a thread left behind keeps contexts here (or the process ended
    // through exit()): theirs stay to the end of the process.
    for (Context& c : contexts) {
      (void)c.targets.release();
      (void)c.gl.release();
    }
  }

  bool first_has_work() const { return !waited_for.empty() || !soon.empty() || threads.front().busy; }
  bool is_done(const std::string& key) const {
    return std::any_of(done.begin(), done.end(),
                       [&](const Done& d) { return d.kind == Done::Kind::built && d.key == key; });
  }
  bool has_work(const Thread& t) const {
    if (t.takes_waited_for && (!waited_for.empty() || !soon.empty())) return true;
    if (!t.takes_later || later.empty()) return false;
    return t.takes_waited_for || !first_has_work();
  }
  Job take(const Thread& t) {
    std::deque<Job>* from = nullptr;
    if (t.takes_waited_for && !waited_for.empty()) from = &waited_for;
    else if (t.takes_waited_for && !soon.empty()) from = &soon;
    else from = &later;
    Job job = std::move(from->front());
    from->pop_front();
    return job;
  }

  void run(std::size_t index);
  bool take_context(std::size_t index);
  bool make_held_context_current(std::size_t index);
  void give_back_context(std::size_t index);
  void flush_deferred_deletions(std::size_t index);
  const UseTargets& targets_of(std::size_t index) {
    return *contexts[static_cast<std::size_t>(threads[index].context)].targets;
  }
  bool run_job(std::size_t index, Job& job);
  enum class Go : std::uint8_t { on, stop, drop, put_back, failed };
  Go between_steps(std::size_t index, const Job& job);
  // One job as it goes through its steps.
  struct JobRun {
    Job& job;
    std::string text;
    GLuint program = 0;  // the copy built last, not yet deleted
    std::string error;
    Go go = Go::on;
  };
  bool may_go_on(std::size_t index, JobRun& r);
  bool build(std::size_t index, JobRun& r);
  void draw_uses(std::size_t index, JobRun& r);
  bool hold_context_to_tidy(std::size_t index, Go go);
  bool end_interrupted_job(std::size_t index, JobRun& r);
  void hand_over(JobRun& r);
  void end_thread(std::size_t index);
  bool wait_for_threads(std::chrono::steady_clock::time_point until);
};

namespace {

ProgramBuilder::Done make_done(ProgramBuilder::Done::Kind kind, const Job& job, std::uint32_t program,
                               std::string error, std::vector<ProgramUse> uses) {
  ProgramBuilder::Done d;
  d.kind = kind;
  d.key = job.request.key;
  d.program = program;
  d.error = std::move(error);
  d.uses = std::move(uses);
  return d;
}

}  // namespace

// Checked before each of a job's steps (compile, link, each drawing): a stop
// ends the job. Work that may wait yields to work of a better kind: on the
// thread that also builds what frames wait for it is put back; on the thread
// for later work it waits while the first thread has work, and is dropped
// when the first thread took it over.
ProgramBuilder::State::Go ProgramBuilder::State::between_steps(std::size_t index, const Job& job) {
  std::unique_lock lock(m);
  const Thread& t = threads[index];
  for (;;) {
    if (stop) return Go::stop;
    if (job.waited_for) return Go::on;
    if (t.takes_waited_for) {
      const bool better = !waited_for.empty() || (job.hand_over && !soon.empty());
      return better ? Go::put_back : Go::on;
    }
    const std::string& key = job.request.key;
    if (threads.front().in_progress == key || is_done(key) ||
        std::any_of(waited_for.begin(), waited_for.end(), [&](const Job& j) { return j.request.key == key; })) {
      return Go::drop;
    }
    if (!first_has_work()) return Go::on;
    if (threads[index].context >= 0) {
      // The first thread may want the shared context meanwhile.
      lock.unlock();
      give_back_context(index);
      lock.lock();
      continue;
    }
    wake.wait(lock);
  }
}

// Makes a context current on the thread (the shared one, or for the first
// thread its own when the shared one is taken); false on a stop or when the
// context cannot be used.
bool ProgramBuilder::State::take_context(std::size_t index) {
  std::size_t chosen = 0;
  {
    std::unique_lock lock(m);
    Thread& t = threads[index];
    if (t.context >= 0) return true;
    for (;;) {
      if (stop) return false;
      if (contexts[0].holder < 0) {
        chosen = 0;
        break;
      }
      if (t.takes_waited_for && contexts.size() > 1 && contexts[1].holder < 0) {
        chosen = 1;
        break;
      }
      wake.wait(lock);
    }
    contexts[chosen].holder = static_cast<int>(index);
    t.context = static_cast<int>(chosen);
  }
  return make_held_context_current(index);
}

// The context the thread holds (under `m`) made current on it; when it
// cannot be, the builder has failed and the context is free again.
bool ProgramBuilder::State::make_held_context_current(std::size_t index) {
  Context& c = contexts[static_cast<std::size_t>(threads[index].context)];
  if (!c.gl->make_current()) {
    std::lock_guard lock(m);
    failed = true;
    c.holder = -1;
    threads[index].context = -1;
    wake.notify_all();
    return false;
  }
  if (!c.targets) c.targets = std::make_unique<UseTargets>();
  return true;
}

void ProgramBuilder::State::give_back_context(std::size_t index) {
  const int held = threads[index].context;
  if (held < 0) return;
  // Whatever another context does next with the programs made here sees
  // every command on them completed.
  glFinish();
  contexts[static_cast<std::size_t>(held)].gl->release();
  {
    std::lock_guard lock(m);
    contexts[static_cast<std::size_t>(held)].holder = -1;
    threads[index].context = -1;
  }
  wake.notify_all();
}

// A program deleted in another context keeps the driver's code made for it
// here until this context next flushes; one used rarely (the spare) would
// hold the code of many programs long gone.
void ProgramBuilder::State::flush_deferred_deletions(std::size_t index) {
  for (std::size_t c = 0; c < contexts.size(); ++c) {
    {
      std::lock_guard lock(m);
      if (stop || contexts[c].holder >= 0 || !contexts[c].targets || first_has_work()) return;
      contexts[c].holder = static_cast<int>(index);
      threads[index].context = static_cast<int>(c);
    }
    // Giving it back finishes its commands, which flushes.
    if (make_held_context_current(index)) give_back_context(index);
  }
}

// Before each step: what between_steps says, and the thread holding a
// context of its own.
bool ProgramBuilder::State::may_go_on(std::size_t index, JobRun& r) {
  r.go = between_steps(index, r.job);
  if (r.go == Go::on && !take_context(index)) r.go = Go::stop;
  return r.go == Go::on;
}

// Compile, then link: a step each. False when the job goes no further.
bool ProgramBuilder::State::build(std::size_t index, JobRun& r) {
  if (!may_go_on(index, r)) return false;
  const tunnel::CompiledShaders shaders = tunnel::compile_shaders(r.text);
  if (!may_go_on(index, r)) {
    if (hold_context_to_tidy(index, r.go)) tunnel::discard(shaders);
    return false;
  }
  tunnel::CompileResult built = tunnel::link(shaders);
  if (!built.ok()) {
    r.go = Go::failed;
    r.error = std::move(built.error);
    return false;
  }
  r.program = built.program;
  return true;
}

// Drawing a program leaves the driver's code for that drawing in its
// shader cache, where the window's context finds it, but only for the
// first kind of drawing of each program object: each use gets a copy of
// its own, built again quickly from the cache, and then deleted (with the
// code this context keeps). A last copy is handed over.
void ProgramBuilder::State::draw_uses(std::size_t index, JobRun& r) {
  Job& job = r.job;
  while (!job.uses.empty()) {
    if (!may_go_on(index, r)) return;
    targets_of(index).draw(r.program, job.uses.front());
    glFinish();
    // A use counts as drawn here once the driver has written its code where
    // the window finds it: a use the window draws before that is compiled
    // again in the window's frame. The wait ends early on a stop.
    platform::wait_for_shader_cache_writes(
        [this] {
          std::lock_guard lock(m);
          return !stop;
        },
        CACHE_WRITE_WAIT_SECONDS);
    job.drawn.push_back(job.uses.front());
    job.uses.erase(job.uses.begin());
    glDeleteProgram(r.program);
    r.program = 0;
    if ((!job.uses.empty() || job.hand_over) && !build(index, r)) return;
  }
}

// Whether the thread holds a context to delete what it made: a thread that
// paused may have given its context back meanwhile, and takes it again
// unless it is to stop.
bool ProgramBuilder::State::hold_context_to_tidy(std::size_t index, Go go) {
  if (threads[index].context >= 0) return true;
  return go != Go::stop && take_context(index);
}

// A job that did not reach its end: a failed build brings back its text,
// what was drawn of a program built elsewhere is said, and work put back
// waits in its queue. Returns false when the thread is to stop.
bool ProgramBuilder::State::end_interrupted_job(std::size_t index, JobRun& r) {
  Job& job = r.job;
  if (r.program != 0 && hold_context_to_tidy(index, r.go)) glDeleteProgram(r.program);
  std::lock_guard lock(m);
  if (r.go == Go::failed) {
    if (job.hand_over) done.push_back(make_done(Done::Kind::built, job, 0, std::move(r.error), {}));
    return true;
  }
  if (!job.hand_over && !job.drawn.empty()) {
    done.push_back(make_done(Done::Kind::prepared, job, 0, {}, std::move(job.drawn)));
    job.drawn.clear();
  }
  if (r.go == Go::put_back) (job.hand_over ? later : soon).push_front(std::move(job));
  return r.go != Go::stop;
}

// The job's end: the program (or what was drawn of one built elsewhere)
// goes to the UI thread.
void ProgramBuilder::State::hand_over(JobRun& r) {
  Job& job = r.job;
  // Handed over only once every command on it has completed.
  glFinish();
  std::lock_guard lock(m);
  if (!job.hand_over) {
    done.push_back(make_done(Done::Kind::prepared, job, 0, {}, std::move(job.drawn)));
    return;
  }
  done.push_back(make_done(Done::Kind::built, job, r.program, {}, std::move(job.drawn)));
  // What the frame waits for went first; its other uses are drawn next.
  if (job.waited_for && job.request.drawn_now < job.request.uses.size()) {
    Job rest;
    rest.request = job.request;
    rest.uses.assign(job.request.uses.begin() + static_cast<std::ptrdiff_t>(job.request.drawn_now),
                     job.request.uses.end());
    rest.hand_over = false;
    soon.push_front(std::move(rest));
  }
}

// Returns false when the thread is to stop.
bool ProgramBuilder::State::run_job(std::size_t index, Job& job) {
  JobRun r{job, job.request.text ? job.request.text() : std::string(), 0, {}, Go::on};
  if (build(index, r)) draw_uses(index, r);
  if (r.go != Go::on) return end_interrupted_job(index, r);
  hand_over(r);
  return true;
}

void ProgramBuilder::State::run(std::size_t index) {
  Thread& t = threads[index];
  if (!platform::set_this_thread_nice(t.nice)) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      std::fprintf(stderr, "miravel: the program builder could not set its priority (nice %d)\n", t.nice);
    }
  }
  // The driver's compiler makes statics of its own the first time it runs,
  // which exit() would destroy before the stop hooks stop these threads: one
  // small program drawn first makes them, and the hooks go ahead of them.
  if (t.takes_waited_for) {
    if (!take_context(index)) {
      end_thread(index);
      return;
    }
    if (const tunnel::CompileResult warm = tunnel::compile(WARM_UP_TEXT); warm.ok()) {
      targets_of(index).draw(warm.program, ProgramUse{});
      glFinish();
      glDeleteProgram(warm.program);
    }
    platform::renew_stop_hook_order();
    give_back_context(index);
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m);
      wake.wait(lock, [&] { return stop || has_work(t) || (idle_flush && t.flushes_when_idle); });
      if (stop) break;
      if (!has_work(t)) {
        idle_flush = false;
        lock.unlock();
        flush_deferred_deletions(index);
        lock.lock();
        ++idle_flushes;
        continue;
      }
      job = take(t);
      t.in_progress = job.request.key;
      t.busy = true;
    }
    const bool go_on = run_job(index, job);
    if (go_on) give_back_context(index);
    {
      std::lock_guard lock(m);
      t.in_progress.clear();
      t.busy = false;
      if (job.hand_over) idle_flush = true;
    }
    wake.notify_all();  // the thread for later work may go on
    if (!go_on) break;
  }
  end_thread(index);
}

// The process is going (perhaps because the X connection broke), or the UI
// thread went on without this thread: then GL is left alone. Otherwise the
// thread tidies each context nobody else holds: programs finished but never
// taken over go with the builder, and so do the small targets.
void ProgramBuilder::State::end_thread(std::size_t index) {
  Thread& t = threads[index];
  std::unique_lock lock(m);
  for (std::size_t c = 0; c < contexts.size() && !leave_gl; ++c) {
    Context& context = contexts[c];
    const bool mine = context.holder == static_cast<int>(index);
    if (!mine && (context.holder >= 0 || !context.targets)) continue;  // another's, or never used
    context.holder = static_cast<int>(index);
    std::vector<Done> left;
    left.swap(done);
    lock.unlock();
    // Made current even when it is the thread's own: tidying another one
    // before it made that one current instead.
    if (context.gl->make_current()) {
      for (const Done& d : left) {
        if (d.program != 0) glDeleteProgram(d.program);
      }
      context.targets.reset();
      glFinish();
      context.gl->release();
    } else {
      (void)context.targets.release();  // its names belong to a context that cannot be made current
    }
    lock.lock();
    context.holder = -1;
    wake.notify_all();  // the other thread may be waiting for it
  }
  t.context = -1;
  t.ended = true;
  ended.notify_all();
}

// True when every thread has ended by `until`.
bool ProgramBuilder::State::wait_for_threads(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(m);
  return ended.wait_until(lock, until, [&] {
    return std::all_of(threads.begin(), threads.end(), [](const Thread& t) {
      // exit() called on a builder thread itself cannot wait for itself.
      return t.ended || t.id == std::this_thread::get_id();
    });
  });
}

ProgramBuilder::ProgramBuilder(std::vector<std::unique_ptr<gui::SharedGlContext>> contexts)
    : state_(std::make_shared<State>()) {
  std::erase(contexts, nullptr);
  const int nice = platform::this_thread_nice();
  state_->threads.resize(contexts.size());
  state_->contexts.resize(contexts.size());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    state_->contexts[i].gl = std::move(contexts[i]);
    State::Thread& t = state_->threads[i];
    t.takes_waited_for = i == 0;
    t.takes_later = i == 1 || contexts.size() == 1;
    t.nice = i == 0 ? nice : std::min(nice + LATER_NICE_STEP, platform::LOWEST_NICE);
    t.flushes_when_idle = i + 1 == contexts.size();
  }
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state_->m);
    for (std::size_t i = 0; i < state_->threads.size(); ++i) {
      state_->threads[i].thread = std::thread([state, i] { state->run(i); });
      state_->threads[i].id = state_->threads[i].thread.get_id();
    }
  }
  // The process may also end through exit() (a library giving up) with the
  // App never destroyed: the threads must have stopped before static
  // destruction begins. The hook keeps the state, so that threads left to
  // end on their own are waited for then too, until the hooks' deadline (a
  // compile step cannot be interrupted). Added once the threads run: when
  // the process is already ending, it runs at once and waits for them.
  state_->stop_hook = platform::add_stop_hook([state] {
    {
      std::lock_guard lock(state->m);
      state->stop = true;
      state->leave_gl = true;
    }
    state->wake.notify_all();
    if (!state->wait_for_threads(platform::stop_deadline())) platform::thread_left_running();
  });
}

ProgramBuilder::~ProgramBuilder() { stop(false); }

void ProgramBuilder::stop(bool process_ending) {
  State& s = *state_;
  {
    std::lock_guard lock(s.m);
    if (s.stopped) return;
    s.stopped = true;
    s.stop = true;
    if (process_ending) s.leave_gl = true;
  }
  s.wake.notify_all();
  const auto until = process_ending ? platform::stop_deadline()
                                    : std::chrono::steady_clock::now() +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(STOP_WAIT_SECONDS));
  s.wait_for_threads(until);
  std::lock_guard lock(s.m);
  const bool all_ended =
      std::all_of(s.threads.begin(), s.threads.end(), [](const State::Thread& t) { return t.ended; });
  // A thread still inside a step ends on its own and touches nothing more;
  // the stop hook waits for it should the process end through exit().
  if (!all_ended) s.leave_gl = true;
  for (State::Thread& t : s.threads) {
    if (!t.thread.joinable()) continue;
    if (t.ended) platform::join_unless_self(t.thread);
    else t.thread.detach();
  }
  // A thread left behind may still use its context and the small targets:
  // they stay as they are, to the end of the process. Once every thread has
  // ended, the targets are gone (or, without GL at the end, their names
  // are never deleted in another context) and the contexts go too.
  if (!all_ended) return;
  for (State::Context& c : s.contexts) {
    (void)c.targets.release();
    if (s.leave_gl) (void)c.gl.release();
    else c.gl.reset();
  }
  platform::remove_stop_hook(s.stop_hook);
}

void ProgramBuilder::replace_queue(std::vector<ProgramRequest> wishes) {
  State& s = *state_;
  {
    std::lock_guard lock(s.m);
    s.waited_for.clear();
    s.later.clear();
    for (ProgramRequest& r : wishes) {
      const bool waited = r.priority <= PRIORITY_WAITED_FOR;
      if (s.is_done(r.key)) continue;
      // What a thread is building is not built again, unless a frame now
      // waits for what the thread for later work builds.
      const bool in_progress = std::any_of(s.threads.begin(), s.threads.end(), [&](const State::Thread& t) {
        return t.in_progress == r.key && (t.takes_waited_for || !waited);
      });
      if (in_progress) continue;
      Job job;
      job.waited_for = waited;
      job.uses = r.uses;
      if (waited) job.uses.resize(std::min(r.drawn_now, r.uses.size()));
      job.request = std::move(r);
      (waited ? s.waited_for : s.later).push_back(std::move(job));
    }
  }
  s.wake.notify_all();
}

void ProgramBuilder::prepare(const ProgramRequest& request, std::vector<ProgramUse> uses) {
  if (uses.empty()) return;
  State& s = *state_;
  {
    std::lock_guard lock(s.m);
    Job job;
    job.request = request;
    job.uses = std::move(uses);
    job.hand_over = false;
    s.soon.push_back(std::move(job));
  }
  s.wake.notify_all();
}

void ProgramBuilder::request_idle_flush() {
  {
    std::lock_guard lock(state_->m);
    state_->idle_flush = true;
  }
  state_->wake.notify_all();
}

std::size_t ProgramBuilder::idle_flush_count() const {
  std::lock_guard lock(state_->m);
  return state_->idle_flushes;
}

std::vector<ProgramBuilder::Done> ProgramBuilder::take_done() {
  std::lock_guard lock(state_->m);
  std::vector<Done> out;
  out.swap(state_->done);
  return out;
}

bool ProgramBuilder::failed() const {
  std::lock_guard lock(state_->m);
  return state_->failed;
}

}  // namespace miravel
