#pragma once
// GL programs by key, built ahead on a thread of their own. The UI thread says
// each frame which programs it may soon draw, best first; a builder thread
// with a context shared with the window's compiles, links and draws each one
// once the way it will be drawn (so the driver's code for it is ready too),
// waits for the commands to complete and hands the program over. Programs
// nobody wanted or drew for a while are deleted again. Without a builder
// (no second context, screenshot mode) programs are built on the UI thread
// when asked for, as before. No GL include: the App holds this.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "gl/gl_program.h"

namespace miravel {

namespace gui {
class SharedGlContext;
}

// How a program is drawn, for the builder's one drawing of it: the compiled
// code depends on the target's format, the blending and the sampled texture.
struct ProgramUse {
  enum class Texture : std::uint8_t { none, rgba8_linear, rgba16f_nearest };
  // The window's format, a half-float picture, or a table of full floats read back.
  enum class Target : std::uint8_t { window, rgba16f, rgba32f };
  bool premultiplied_blend = false;  // (ONE, ONE_MINUS_SRC_ALPHA); else blending off
  Target target = Target::window;
  Texture texture = Texture::none;   // bound to unit 0
};

struct ProgramRequest {
  std::string key;
  int priority = 0;                   // lower is built first
  std::function<std::string()> text;  // the fragment text; may run on the builder thread
  std::vector<ProgramUse> uses;
  // False: the builder only draws its copies (so the driver's code is in its
  // cache for a program built on the UI thread) and hands nothing over.
  bool hand_over = true;
};

// The program with its vertex array, or the text of the failed build.
using ProgramResult = std::variant<GlProgram, std::string>;

class ProgramBuilder;

class ProgramCache {
 public:
  // Programs neither wanted nor drawn this long are deleted: each holds
  // megabytes of the driver's memory.
  static constexpr double KEEP_SECONDS = 0.5;

  ProgramCache();
  ~ProgramCache();  // stops the builder (waiting for a build in progress)
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  // Starts the builder thread on `context`; with null nothing starts.
  void start_builder(std::unique_ptr<gui::SharedGlContext> context);
  bool has_builder() const { return builder_ != nullptr; }
  // Stops the builder thread; afterwards everything builds on the UI thread.
  void stop_builder();

  // The key's result when it is built; counts as a use at `now`.
  const ProgramResult* find(const std::string& key, double now);
  // Built, and every use already drawn once in the window's context too (a
  // frame that first draws it then loads no code).
  bool settled(const std::string& key, double now);
  // The key's result, built now on this thread when it is not there yet
  // (the builder then prepares the program's other uses).
  const ProgramResult& build_now(const ProgramRequest& request, double now);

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
  };
  void adopt(const std::string& key, std::uint32_t program, std::string error, double now);
  void adopt_handed(const std::string& key, std::uint32_t program, std::string error,
                    const std::vector<ProgramUse>& uses, double now);

  std::map<std::string, Entry> entries_;
  std::vector<ProgramRequest> wanted_;
  std::vector<std::string> handed_;  // keys last given to the builder, in order
  std::map<std::string, ProgramRequest> to_prepare_;  // built here, uses still to draw in the builder
  // Uses of programs handed over, drawn once each in the window's context,
  // one a frame, so the driver's loading of their code is spread out.
  struct Touch {
    std::string key;
    ProgramUse use;
  };
  std::vector<Touch> touches_;
  struct Targets;
  std::unique_ptr<Targets> targets_;  // the window context's small targets for that
  std::unique_ptr<ProgramBuilder> builder_;
  double last_sweep_ = 0.0;
  std::size_t deleted_ = 0;
  std::size_t sync_builds_ = 0;
  std::size_t first_finds_ = 0;
  std::string last_first_found_;
};

}  // namespace miravel
