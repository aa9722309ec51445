// jemalloc's settings for the program, read when it first allocates:
// a background thread returns freed pages to the system, dirty pages about a
// second after they were freed, so the threads that allocate do not do that
// work themselves (one may still wait a moment for an arena's lock while the
// background thread goes through it). (MALLOC_CONF in the environment still
// adds to these.)
#ifdef MIRAVEL_WITH_JEMALLOC
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
#endif
