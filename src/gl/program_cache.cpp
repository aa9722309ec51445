#include "gl/program_cache.h"

#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread_priority.h"
#include "platform/thread_stops.h"
#include "platform/ui/gui.h"

namespace miravel {

namespace {

void delete_vertex_array(GLuint vao) {
  if (vao == 0) return;
  if (epoxy_gl_version() >= 30) {
    glDeleteVertexArrays(1, &vao);
  } else {
    glDeleteVertexArraysOES(1, &vao);
  }
}

// What the builder needs to draw each program once: its own vertex array,
// a target of each float format and one small texture of each sampled kind.
struct WarmTargets {
  GLuint vao = 0;
  GLuint float_fbo = 0, float_tex = 0;
  GLuint table_fbo = 0, table_tex = 0;
  GLuint rgba8_tex = 0, rgba16f_tex = 0;

  // The sampler's code depends on the filter, the wrap mode and whether the
  // sides are powers of two: like the window's pictures, 3 x 3 is not.
  static GLuint texture(GLenum internal, GLenum type, GLint filter, bool clamp) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), 3, 3, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (clamp) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
  }

  // A framebuffer drawing into a new float texture of the format.
  static GLuint float_target(GLenum internal, GLuint& tex) {
    tex = texture(internal, GL_FLOAT, GL_NEAREST, false);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fbo;
  }

  void make() {
    glGenVertexArrays(1, &vao);
    float_fbo = float_target(GL_RGBA16F, float_tex);
    table_fbo = float_target(GL_RGBA32F, table_tex);
    // As gui::create_texture makes pictures, and as the crossfade's float picture.
    rgba8_tex = texture(GL_RGBA8, GL_UNSIGNED_BYTE, GL_LINEAR, true);
    rgba16f_tex = texture(GL_RGBA16F, GL_FLOAT, GL_NEAREST, false);
  }

  void draw(GLuint program, const ProgramUse& use) const {
    GLuint fbo = 0;
    if (use.target == ProgramUse::Target::rgba16f) fbo = float_fbo;
    if (use.target == ProgramUse::Target::rgba32f) fbo = table_fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, 1, 1);
    glUseProgram(program);
    if (use.premultiplied_blend) {
      glEnable(GL_BLEND);
      glBlendEquation(GL_FUNC_ADD);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
    glActiveTexture(GL_TEXTURE0);
    GLuint tex = 0;
    if (use.texture == ProgramUse::Texture::rgba8_linear) tex = rgba8_tex;
    if (use.texture == ProgramUse::Texture::rgba16f_nearest) tex = rgba16f_tex;
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
};

}  // namespace

struct ProgramCache::Targets : WarmTargets {};

// The thread with the second context. It takes the best queued request,
// builds it, draws it once per use, waits for the GL commands to complete
// and leaves the program name (or the error) for the UI thread.
class ProgramBuilder {
 public:
  struct Done {
    std::string key;
    std::uint32_t program = 0;
    std::string error;
    std::vector<ProgramUse> uses;
  };

  explicit ProgramBuilder(std::unique_ptr<gui::SharedGlContext> context) : context_(std::move(context)) {
    thread_ = std::thread([this] { run(); });
    // The process may also end through exit() (Xlib calls it when the X
    // connection breaks) with the App never destroyed: the thread must have
    // stopped before static destruction begins.
    stop_hook_ = platform::add_stop_hook([this] { stop_and_join(true); });
  }
  ~ProgramBuilder() {
    platform::remove_stop_hook(stop_hook_);
    stop_and_join();
    context_.reset();
  }

  // `process_ending`: the process is going (perhaps because the X connection
  // broke): the thread ends without touching GL or the window system again.
  void stop_and_join(bool process_ending = false) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      if (process_ending) process_ending_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    // exit() called on the builder thread itself (a broken X connection met
    // in one of its GL calls) cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
      return;
    }
    thread_.join();  // a build in progress ends first; the context is released inside
  }

  void replace_queue(std::vector<ProgramRequest> queue) {
    {
      std::lock_guard lock(mutex_);
      queue_.clear();
      // What is being built or waits to be taken over is not built again.
      for (ProgramRequest& r : queue) {
        const bool done = std::any_of(done_.begin(), done_.end(), [&](const Done& d) { return d.key == r.key; });
        if (r.key != in_progress_ && !done) queue_.push_back(std::move(r));
      }
    }
    wake_.notify_all();
  }

  // Freed memory goes back to the system on this thread, once it is idle:
  // trimming a heap of a few hundred MB takes long enough to show in a frame.
  void request_trim() {
    {
      std::lock_guard lock(mutex_);
      trim_ = true;
    }
    wake_.notify_all();
  }

  std::vector<Done> take_done() {
    std::lock_guard lock(mutex_);
    std::vector<Done> out;
    out.swap(done_);
    return out;
  }

 private:
  void run() {
    // Its compiles take whole seconds of a core: below the frames' thread.
    platform::lower_this_thread_priority();
    if (!context_->make_current()) return;
    WarmTargets targets;
    targets.make();
    for (;;) {
      ProgramRequest request;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty() || trim_; });
        if (stop_) break;
        if (queue_.empty()) {
          trim_ = false;
          lock.unlock();
          // The compiler's working memory and the code of deleted programs.
          malloc_trim(0);
          continue;
        }
        request = std::move(queue_.front());
        queue_.pop_front();
        in_progress_ = request.key;
      }
      Done done{request.key, 0, {}, request.uses};
      const std::string text = request.text ? request.text() : std::string();
      tunnel::CompileResult built = tunnel::compile(text);
      // Drawing a program leaves the driver's code for that drawing in its
      // shader cache, where the window's context finds it, but only for the
      // first kind of drawing of each program object: each use gets a copy of
      // its own, built again quickly from the cache, and then deleted (with the
      // code this context keeps). A last copy is handed over.
      for (const ProgramUse& use : request.uses) {
        if (!built.ok()) break;
        targets.draw(built.program, use);
        glFinish();
        glDeleteProgram(built.program);
        built = tunnel::compile(text);
      }
      if (built.ok() && !request.hand_over) {
        glDeleteProgram(built.program);
      } else if (built.ok()) {
        done.program = built.program;
      } else {
        done.error = std::move(built.error);
      }
      // Handed over only once every command on it has completed.
      glFinish();
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(done));
      in_progress_.clear();
      trim_ = true;
    }
    // Programs finished but never taken over go with the builder.
    {
      std::lock_guard lock(mutex_);
      if (process_ending_) return;
      for (const Done& d : done_) {
        if (d.program != 0) glDeleteProgram(d.program);
      }
      done_.clear();
    }
    glFinish();
    context_->release();
  }

  std::unique_ptr<gui::SharedGlContext> context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ProgramRequest> queue_;
  std::vector<Done> done_;
  std::string in_progress_;
  bool stop_ = false;
  bool trim_ = false;
  std::thread thread_;
  platform::StopHookId stop_hook_ = 0;
  bool process_ending_ = false;  // under mutex_
};

ProgramCache::ProgramCache() = default;

bool ProgramCache::settled(const std::string& key, double now) {
  if (find(key, now) == nullptr) return false;
  return std::none_of(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.key == key; });
}
ProgramCache::~ProgramCache() { stop_builder(); }

void ProgramCache::start_builder(std::unique_ptr<gui::SharedGlContext> context) {
  if (context && !builder_) builder_ = std::make_unique<ProgramBuilder>(std::move(context));
}

void ProgramCache::stop_builder() { builder_.reset(); }

const ProgramResult* ProgramCache::find(const std::string& key, double now) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.last_used = now;
  if (!it->second.found) {
    it->second.found = true;
    ++first_finds_;
    last_first_found_ = key;
  }
  return &it->second.result;
}

const ProgramResult& ProgramCache::build_now(const ProgramRequest& request, double now) {
  if (const ProgramResult* found = find(request.key, now)) return *found;
  ++sync_builds_;
  if (builder_ && request.uses.size() > 1) {
    ProgramRequest prepare = request;
    prepare.key = "prepare " + request.key;
    prepare.hand_over = false;
    to_prepare_.emplace(request.key, std::move(prepare));
  }
  const tunnel::CompileResult built = tunnel::compile(request.text ? request.text() : std::string());
  adopt(request.key, built.ok() ? built.program : 0, built.error, now);
  Entry& e = entries_.at(request.key);
  e.found = true;
  return e.result;
}

void ProgramCache::adopt(const std::string& key, std::uint32_t program, std::string error, double now) {
  if (key.rfind("prepare ", 0) == 0) {
    const auto it = to_prepare_.find(key.substr(8));
    if (it == to_prepare_.end()) return;
    // The first use was drawn when it was built here; the others now.
    for (std::size_t i = 1; i < it->second.uses.size(); ++i) touches_.push_back({it->first, it->second.uses[i]});
    to_prepare_.erase(it);
    return;
  }
  if (entries_.count(key) != 0) {  // built twice (once on this thread): keep the first
    if (program != 0) glDeleteProgram(program);
    return;
  }
  ProgramResult result{std::move(error)};
  if (program != 0) {
    const std::uint32_t vao = new_vertex_array();
    if (vao == 0) {
      glDeleteProgram(program);
      result = std::string(NO_VERTEX_ARRAY_TEXT);
    } else {
      result = GlProgram{program, vao};
    }
  }
  entries_.emplace(key, Entry{std::move(result), now});
}

void ProgramCache::adopt_handed(const std::string& key, std::uint32_t program, std::string error,
                                const std::vector<ProgramUse>& uses, double now) {
  const bool fresh = entries_.count(key) == 0;
  adopt(key, program, std::move(error), now);
  const auto it = entries_.find(key);
  if (!fresh || it == entries_.end() || !std::holds_alternative<GlProgram>(it->second.result)) return;
  for (const ProgramUse& use : uses) touches_.push_back({key, use});
}

void ProgramCache::want(ProgramRequest request) { wanted_.push_back(std::move(request)); }

void ProgramCache::end_frame(double now) {
  if (builder_) {
    for (ProgramBuilder::Done& d : builder_->take_done()) adopt_handed(d.key, d.program, std::move(d.error), d.uses, now);
  }
  // One use of a handed-over program drawn in this context per frame, into
  // small targets of its own (the window's back buffer is cleared after).
  if (!touches_.empty()) {
    const Touch t = touches_.front();
    touches_.erase(touches_.begin());
    if (const auto it = entries_.find(t.key); it != entries_.end()) {
      if (const auto* p = std::get_if<GlProgram>(&it->second.result)) {
        if (!targets_) {
          targets_ = std::make_unique<Targets>();
          targets_->make();
        }
        GLint framebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        targets_->draw(p->program, t.use);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
      }
    }
  }
  std::stable_sort(wanted_.begin(), wanted_.end(),
                   [](const ProgramRequest& a, const ProgramRequest& b) { return a.priority < b.priority; });
  std::vector<ProgramRequest> missing;
  std::vector<std::string> keys;
  for (ProgramRequest& r : wanted_) {
    if (const auto it = entries_.find(r.key); it != entries_.end()) {
      it->second.last_used = now;
      continue;
    }
    if (std::find(keys.begin(), keys.end(), r.key) != keys.end()) continue;
    keys.push_back(r.key);
    missing.push_back(std::move(r));
  }
  wanted_.clear();
  // The other uses of programs built here come first: they are drawn soon.
  for (const auto& [key, prepare] : to_prepare_) {
    keys.insert(keys.begin(), prepare.key);
    missing.insert(missing.begin(), prepare);
  }
  if (builder_ && keys != handed_) {
    handed_ = keys;
    builder_->replace_queue(std::move(missing));
  }
  // Forgetting, four times a second; without a builder nothing is built
  // again ahead, so nothing is forgotten either.
  if (!builder_ || now - last_sweep_ < KEEP_SECONDS / 2) return;
  last_sweep_ = now;
  bool freed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto* p = std::get_if<GlProgram>(&it->second.result);
    if (p && now - it->second.last_used > KEEP_SECONDS) {  // error texts stay: they are not retried
      glDeleteProgram(p->program);
      delete_vertex_array(p->vertex_array);
      ++deleted_;
      freed = true;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // The driver's compiled code lives in the heap: give the freed pages back.
  if (freed) builder_->request_trim();
}

std::vector<std::string> ProgramCache::held_keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, e] : entries_)
    if (std::holds_alternative<GlProgram>(e.result)) keys.push_back(key);
  return keys;
}

std::size_t ProgramCache::program_count() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
    return std::holds_alternative<GlProgram>(e.second.result);
  }));
}

}  // namespace miravel
