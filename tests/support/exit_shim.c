/* Preloaded into the program by the endings test: calls exit() from a
   thread of its own once MIRAVEL_EXIT_AFTER seconds have passed, the way a
   library's fatal-error path ends a process in the middle of its work. */
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

static void* exit_later(void* arg) {
  const double seconds = *(const double*)arg;
  struct timespec ts;
  ts.tv_sec = (time_t)seconds;
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  nanosleep(&ts, NULL);
  exit(3);
}

__attribute__((constructor)) static void start_exit_timer(void) {
  static double seconds;
  const char* after = getenv("MIRAVEL_EXIT_AFTER");
  if (after == NULL) return;
  seconds = atof(after);
  pthread_t thread;
  if (pthread_create(&thread, NULL, exit_later, &seconds) == 0) pthread_detach(thread);
}
