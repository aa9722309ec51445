/*
 * The window thread's side of the program cache, keyed by string: `get` and `find` look entries
 * up, building on this thread or queuing a wish through `want` when one is missing, and
 * `end_frame` runs the per-frame steps in a fixed order. That order drops a failed builder, adopts
 * what the builder finished, draws one pending use, hands over the missing wishes and deletes
 * stale programs. Each entry keeps its result, its last use time, whether it was found yet and the
 * uses already drawn in this context. `ready_to_draw` and `ready_without_stall` decide readiness
 * from those drawn uses and the pending first draws.
 */
#include "gl/program_cache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gl/program_builder.h"
#include "gl/program_use.h"
#include "platform/thread_stops.h"
#include "platform/ui/gui.h"

namespace miravel {

ProgramCache::ProgramCache() = default;

ProgramCache::~ProgramCache() = default;

void ProgramCache::start_builder(std::unique_ptr<gui::SharedGlContext> waited_for,
                                 std::unique_ptr<gui::SharedGlContext> later) {
  // A second call keeps the running builder. Null contexts are skipped, so a single non-null one
  // gives a lone thread, and two nulls leave the cache without a builder.
  if (builder_) return;
  std::vector<std::unique_ptr<gui::SharedGlContext>> contexts;
  if (waited_for) contexts.push_back(std::move(waited_for));
  if (later) contexts.push_back(std::move(later));
  if (contexts.empty()) return;
  builder_ = std::make_unique<ProgramBuilder>(std::move(contexts));
}

const ProgramResult* ProgramCache::find(const std::string& key, double now) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Refreshing `last_used` is what keeps an entry from `forget_unused`. The first find is counted
  // only once per entry.
  it->second.last_used = now;
  if (!it->second.found) {
    it->second.found = true;
    ++first_finds_;
    last_first_found_ = key;
  }
  return &it->second.result;
}

const ProgramResult* ProgramCache::get(const ProgramRequest& request, double now, IfMissing if_missing) {
  // `skip` never builds or queues a wish, so a program that is still missing stays missing unless
  // another caller wishes for it.
  if (if_missing == IfMissing::skip) return ready_without_stall(request.key, now) ? find(request.key, now) : nullptr;
  if (const ProgramResult* found = find(request.key, now)) return found;
  // Without a builder, `go_without` falls through and builds here.
  if (if_missing == IfMissing::go_without && builder_) {
    want(request);
    return nullptr;
  }
  return &build_here(request, now);
}

bool ProgramCache::ready_without_stall(const std::string& key, double now) {
  if (find(key, now) == nullptr) return false;
  return std::none_of(first_draws_.begin(), first_draws_.end(),
                      [&](const PendingFirstDraw& d) { return d.key == key; });
}

bool ProgramCache::ready_to_draw(const std::string& key, const std::vector<ProgramUse>& uses, double now) {
  if (!builder_) return true;
  const ProgramResult* found = find(key, now);
  if (found == nullptr) return false;
  // A failed build has no code to load, so it counts as ready. Otherwise each asked-for use must
  // be in `drawn_here`, which `build_here` and `draw_one_pending_first_draw` fill.
  if (std::holds_alternative<std::string>(*found)) return true;
  const std::vector<ProgramUse>& drawn = entries_.at(key).drawn_here;
  return std::all_of(uses.begin(), uses.end(),
                     [&](const ProgramUse& u) { return std::find(drawn.begin(), drawn.end(), u) != drawn.end(); });
}

const ProgramResult& ProgramCache::build_here(const ProgramRequest& request, double now) {
  ++sync_builds_;
  // A request without a text function compiles an empty string.
  const tunnel::CompileResult built = tunnel::compile(request.text ? request.text() : std::string());
  adopt(request.key, built.ok() ? built.program : 0, built.error, now);
  // The frame draws the first uses here; the builder prepares the others.
  if (builder_ && built.ok() && request.drawn_now < request.uses.size()) {
    builder_->prepare(request,
                      std::vector<ProgramUse>(request.uses.begin() + static_cast<std::ptrdiff_t>(request.drawn_now),
                                              request.uses.end()));
  }
  // `get` calls this only after `find` missed, so `adopt` has just emplaced the key. Setting
  // `found` directly keeps this build out of `first_finds_`.
  Entry& e = entries_.at(request.key);
  e.found = true;
  // The frame that asked draws those here now.
  e.drawn_here.assign(request.uses.begin(), request.uses.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                       request.drawn_now, request.uses.size())));
  return e.result;
}

void ProgramCache::adopt(const std::string& key, std::uint32_t program, std::string error, double now) {
  // The duplicate's program is deleted, so the caller's handle is never kept twice.
  if (entries_.count(key) != 0) {  // built twice (once on this thread): keep the first
    if (program != 0) glDeleteProgram(program);
    return;
  }
  ProgramResult result{std::move(error)};
  if (program != 0) {
    const std::uint32_t vao = new_vertex_array();
    // Without a vertex array the program cannot be drawn, so the entry becomes an error text.
    // Error texts are never swept or retried.
    if (vao == 0) {
      glDeleteProgram(program);
      result = std::string(NO_VERTEX_ARRAY_TEXT);
    } else {
      result = GlProgram{program, vao};
    }
  }
  entries_.emplace(key, Entry{std::move(result), now, false, {}});
}

void ProgramCache::want(ProgramRequest request) { wanted_.push_back(std::move(request)); }

void ProgramCache::end_frame(double now) {
  // Dropping a failed builder first keeps later steps from using it. Taking over before queuing
  // lets newly adopted keys be skipped instead of wished for again.
  drop_failed_builder();
  take_over_finished(now);
  draw_one_pending_first_draw();
  queue_missing_wishes(now);
  forget_unused(now);
  // The driver's compiler makes statics of its own the first time it runs;
  // the builder threads put the stop hooks ahead of them as they start,
  // and this thread once its first frame was drawn.
  if (++frames_ == 2 && builder_) platform::renew_stop_hook_order();
}

void ProgramCache::drop_failed_builder() {
  if (!builder_ || !builder_->failed()) return;
  std::fprintf(stderr,
               "miravel: the program builder cannot use its GL context; programs are built on the window's thread "
               "from now on\n");
  builder_.reset();
  // With `handed_` emptied, a builder started later receives the next non-empty wish list.
  handed_.clear();
}

void ProgramCache::take_over_finished(double now) {
  if (!builder_) return;
  for (ProgramBuilder::Done& d : builder_->take_done()) {
    if (d.kind == ProgramBuilder::Done::Kind::built) {
      const bool fresh = entries_.count(d.key) == 0;
      adopt(d.key, d.program, std::move(d.error), now);
      // If the key was already held, for example built here meanwhile, `adopt` deleted the
      // builder's copy and its uses are not queued. `prepared` results skip this branch and queue
      // their uses directly.
      if (!fresh) continue;
    }
    // Only a program held now is drawn in this context.
    const auto it = entries_.find(d.key);
    if (it == entries_.end() || !std::holds_alternative<GlProgram>(it->second.result)) continue;
    for (const ProgramUse& use : d.uses) first_draws_.push_back({d.key, use});
  }
}

// One use of a handed-over program drawn in this context per frame, into
// small targets of its own (the window's back buffer is cleared after).
void ProgramCache::draw_one_pending_first_draw() {
  if (first_draws_.empty()) return;
  const PendingFirstDraw d = first_draws_.front();
  // The entry is popped even when its key was forgotten or has become an error, so one stale item
  // costs one frame's turn.
  first_draws_.erase(first_draws_.begin());
  const auto it = entries_.find(d.key);
  if (it == entries_.end()) return;
  const auto* p = std::get_if<GlProgram>(&it->second.result);
  if (p == nullptr) return;
  // The targets are made on first need in the window's context and are kept for later frames.
  if (!targets_) targets_ = std::make_unique<UseTargets>();
  targets_->draw(p->program, d.use);
  it->second.drawn_here.push_back(d.use);
}

void ProgramCache::queue_missing_wishes(double now) {
  // The sort is stable, so wishes of equal priority keep the frame's order.
  std::stable_sort(wanted_.begin(), wanted_.end(),
                   [](const ProgramRequest& a, const ProgramRequest& b) { return a.priority < b.priority; });
  std::vector<ProgramRequest> missing;
  std::vector<std::pair<std::string, int>> keys;
  for (ProgramRequest& r : wanted_) {
    if (const auto it = entries_.find(r.key); it != entries_.end()) {
      // A held key that is wished again stays alive without going to the builder.
      it->second.last_used = now;
      continue;
    }
    // Only the first copy of a key survives, which is the one with the lowest priority. For
    // example, A(2), B(0), A(1) sort to B0, A1, A2 and give keys [(B,0), (A,1)].
    if (std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == r.key; })) continue;
    keys.emplace_back(r.key, r.priority);
    missing.push_back(std::move(r));
  }
  wanted_.clear();
  // The builder is told only when the key and priority list changed. An empty list after a
  // non-empty one is still sent.
  if (builder_ && keys != handed_) {
    handed_ = keys;
    builder_->replace_queue(std::move(missing));
  }
}

// Forgetting, four times a second. Error texts stay: they are not retried.
void ProgramCache::forget_unused(double now) {
  const double keep = builder_ ? KEEP_SECONDS : KEEP_SECONDS_WITHOUT_BUILDER;
  // Sweeps run at most every KEEP_SECONDS / 2 seconds. With a builder, a program last used at
  // t=10.0 goes at the first sweep after t=10.5.
  if (now - last_sweep_ < KEEP_SECONDS / 2) return;
  last_sweep_ = now;
  bool freed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto* p = std::get_if<GlProgram>(&it->second.result);
    if (p && now - it->second.last_used > keep) {
      glDeleteProgram(p->program);
      delete_vertex_array(p->vertex_array);
      ++deleted_;
      freed = true;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // The builder's contexts keep the driver's code of programs deleted here
  // until each next flushes: they do once the builder is idle.
  if (freed && builder_) builder_->request_idle_flush();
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
