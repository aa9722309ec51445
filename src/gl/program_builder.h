#pragma once
// The program cache's builder: threads with GL contexts shared with the
// window's, which build the programs the UI thread wishes for and draw each
// once per use, so that the driver's code for those drawings is in its
// shader cache before the window draws them (unless the driver's cache writer
// had not finished when the builder stopped waiting for it: after 20 s, or at
// a stop). Used by the program cache only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/program_cache.h"

namespace miravel {

namespace gui {
class SharedGlContext;
}

class ProgramBuilder {
 public:
  // What a builder thread finished, for the UI thread to take over.
  struct Done {
    enum class Kind : std::uint8_t {
      built,     // a program (or the error text of its build) handed over
      prepared,  // more uses drawn of a program handed over before
    };
    Kind kind = Kind::built;
    std::string key;
    std::uint32_t program = 0;  // built: the program, or 0 with `error`
    std::string error;
    std::vector<ProgramUse> uses;  // drawn here: each due once in the window's context
  };

  // A thread for each context given, and with two, the threads share the
  // first context in turns and the second is the first thread's spare, for
  // a wish that comes while the other thread is mid-step. The first thread
  // builds what frames wait for, at the calling thread's priority, and the
  // uses of programs drawn now; the second what may show later, below it,
  // and only while the first has nothing to do. A lone thread builds all.
  // The threads start here; a builder made while the process is ending
  // stops them again at once.
  explicit ProgramBuilder(std::vector<std::unique_ptr<gui::SharedGlContext>> contexts);
  ~ProgramBuilder();  // stop(false)
  ProgramBuilder(const ProgramBuilder&) = delete;
  ProgramBuilder& operator=(const ProgramBuilder&) = delete;

  // This frame's missing wishes, best first. What is in progress or done
  // and not yet taken over is not built again.
  void replace_queue(std::vector<ProgramRequest> wishes);
  // Draws `uses` of the request's program (built elsewhere) here too.
  void prepare(const ProgramRequest& request, std::vector<ProgramUse> uses);
  // Each builder context flushes once the builder is idle, so that the
  // driver's code for programs deleted elsewhere goes then and not at that
  // context's next build (a program handed over asks for this too).
  void request_idle_flush();
  // How many such idle flushes ran so far.
  std::size_t idle_flush_count() const;
  std::vector<Done> take_done();

  // A thread could not use its context: nothing is built any more.
  bool failed() const;

  // Makes the threads stop at their next step and waits for them: for a
  // moment, after which a thread still inside a step is left to end on its
  // own, touching nothing more; or, when the process is ending, until all
  // have ended or the stop hooks' deadline has come, and then they leave GL
  // and the window system alone.
  void stop(bool process_ending);

  // The longest the UI thread waits for a step in progress.
  static constexpr double STOP_WAIT_SECONDS = 1.0;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace miravel
