#pragma once
// GL programs by key, built ahead on threads of their own. The UI thread says
// each frame which programs it may soon draw, best first; builder threads
// with contexts shared with the window's compile, link and draw each one
// once the way it will be drawn (so the driver's code for it is ready too),
// wait for the commands to complete and hand the program over. What a frame
// waits for is built at once, at the window thread's priority; what may show
// later is built below it. Programs nobody wanted or drew for a while are
// deleted again. Without a builder (no second context, screenshot mode, or a
// builder that failed) programs are built on the UI thread when asked for.
// No GL include: the App holds this.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "gl/gl_program.h"
#include "gl/program_use.h"

namespace miravel {

namespace gui {
class SharedGlContext;
}

// Wishes of this priority or below are waited for by the frame that makes
// them (what it draws now): built at once, ahead of everything else, at the
// window's priority.
inline constexpr int PRIORITY_WAITED_FOR = 0;

struct ProgramRequest {
  std::string key;
  int priority = 0;                   // lower is built first
  std::function<std::string()> text;  // the fragment text; may run on a builder thread
  std::vector<ProgramUse> uses;       // those the frame that waits draws first
  std::size_t drawn_now = 1;          // how many of the first uses that frame draws
};

// The program with its vertex array, or the text of the failed build.
using ProgramResult = std::variant<GlProgram, std::string>;

class ProgramBuilder;

class ProgramCache {
 public:
  // Programs neither wanted nor drawn this long are deleted: each holds
  // megabytes of the driver's memory. Without a builder they are kept much
  // longer, since building one again stalls a frame.
  static constexpr double KEEP_SECONDS = 0.5;
  static constexpr double KEEP_SECONDS_WITHOUT_BUILDER = 30.0;

  ProgramCache();
  ~ProgramCache();  // stops the builder (waiting a moment for a build in progress)
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // Starts the builder on these contexts (null ones are skipped): with two,
  // its two threads share the first in turns and the second is the spare of
  // the thread that builds what frames wait for (at this thread's priority);
  // the other thread builds what may show later, below it. With one, a lone
  // thread builds all. Without any context nothing starts.
  void start_builder(std::unique_ptr<gui::SharedGlContext> waited_for,
                     std::unique_ptr<gui::SharedGlContext> later = nullptr);
  bool has_builder() const { return builder_ != nullptr; }

  // What a frame does when a program it asks for is not built yet.
  enum class IfMissing : std::uint8_t {
    build_here,  // build it now on this thread; the frame waits (a first frame, a screenshot)
    go_without,  // go without it this frame; the builder builds it at the request's priority
    skip,        // go without it, and take it only once it draws here without a stall
  };
  // The one way a frame gets a program: the request's result (counting as
  // a use at `now`) when it is built, else what `if_missing` says, or null.
  // Without a builder, `go_without` builds here as well, and `skip` builds nothing.
  // A build here leaves the request's other uses to the builder.
  const ProgramResult* get(const ProgramRequest& request, double now, IfMissing if_missing);

  // The key's result when it is built; counts as a use at `now`.
  const ProgramResult* find(const std::string& key, double now);
  // Whether a frame can draw the key's program these ways without loading
  // code: built, and each use drawn once in the window's context already
  // (or failed, or there is no builder: then frames build as they draw).
  bool ready_to_draw(const std::string& key, const std::vector<ProgramUse>& uses, double now);

  // One of this frame's wishes (kept, and built ahead when missing).
  void want(ProgramRequest request);
  // Once per frame on the UI thread: takes over what the builder finished,
  // gives it this frame's missing wishes in priority order, and deletes
  // programs neither wanted nor drawn for KEEP_SECONDS.
  void end_frame(double now);

  // Programs currently held, and how many were deleted so far.
  std::size_t program_count() const;
  std::vector<std::string> held_keys() const;
  std::size_t deleted_count() const { return deleted_; }
  // Builds done on the UI thread, and results found for the first time.
  std::size_t sync_build_count() const { return sync_builds_; }
  std::size_t first_find_count() const { return first_finds_; }
  std::string last_first_found() const { return last_first_found_; }

 private:
  struct Entry {
    ProgramResult result;
    double last_used = 0.0;
    bool found = false;
    std::vector<ProgramUse> drawn_here;
  };
  const ProgramResult& build_here(const ProgramRequest& request, double now);
  // Built, and every use handed over with it already drawn once in the
  // window's context too (a frame that first draws it then loads no code).
  bool ready_without_stall(const std::string& key, double now);
  void adopt(const std::string& key, std::uint32_t program, std::string error, double now);
  void take_over_finished(double now);
  void draw_one_pending_first_draw();
  void queue_missing_wishes(double now);
  void forget_unused(double now);
  void drop_failed_builder();

  std::map<std::string, Entry> entries_;
  std::vector<ProgramRequest> wanted_;
  std::vector<std::pair<std::string, int>> handed_;  // wishes last given to the builder, in order
  // Uses of programs handed over, drawn once each in the window's context,
  // one a frame, so the driver's loading of their code is spread out.
  struct PendingFirstDraw {
    std::string key;
    ProgramUse use;
  };
  std::vector<PendingFirstDraw> first_draws_;
  std::unique_ptr<UseTargets> targets_;  // the window context's small targets for that
  std::unique_ptr<ProgramBuilder> builder_;
  double last_sweep_ = 0.0;
  std::size_t deleted_ = 0;
  std::size_t sync_builds_ = 0;
  std::size_t first_finds_ = 0;
  std::string last_first_found_;
  int frames_ = 0;
};

}  // namespace miravel
