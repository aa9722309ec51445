/* Preloaded into the program by the endings test: calls exit() from a
   thread of its own once MIRAVEL_EXIT_AFTER seconds have passed, the way a
   library's fatal-error path ends a process in the middle of its work.
   MIRAVEL_EXIT_MODE says how:
     (unset)  exit(3);
     lock     exit(3) while holding a lock that the window's thread then
              waits for at its next buffer swap, so its frame never ends;
     fork     a forked child calls exit(5), as a library's helper that did
              not exec; the parent writes the child's exit status, or
              "hung" when it had not ended 20 s later, to MIRAVEL_EXIT_REPORT
              and goes on;
     twice    two threads call exit(3) and exit(4) at the same moment;
     decoder  the next read of a sound file's packet after that time
              (av_read_frame, on a player's decoding thread) calls exit(3),
              as a library that gives up inside the decoder; the wall-clock
              time of that call goes to MIRAVEL_EXIT_REPORT first.
   Only the program itself is touched, not the other programs of a chain. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t frame_lock = PTHREAD_MUTEX_INITIALIZER;

typedef void (*swap_fn)(void*);

void SDL_GL_SwapWindow(void* window) {
  static swap_fn real = NULL;
  if (real == NULL) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  pthread_mutex_lock(&frame_lock);
  real(window);
  pthread_mutex_unlock(&frame_lock);
}

static void sleep_seconds(double seconds) {
  struct timespec ts;
  ts.tv_sec = (time_t)seconds;
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

static void report(const char* text) {
  const char* path = getenv("MIRAVEL_EXIT_REPORT");
  if (path == NULL) return;
  FILE* f = fopen(path, "w");
  if (f == NULL) return;
  fputs(text, f);
  fclose(f);
}

static void fork_and_exit_in_child(void) {
  const pid_t child = fork();
  if (child == 0) exit(5);
  if (child < 0) {
    report("no fork\n");
    return;
  }
  for (int i = 0; i < 2000; ++i) {
    int status = 0;
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) {
      char line[32];
      snprintf(line, sizeof line, "%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      report(line);
      return;
    }
    sleep_seconds(0.01);
  }
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  report("hung\n");
}

/* 0: not due yet; 1: the next read on a player's thread calls exit(); 2: done. */
static atomic_int read_exit = 0;

typedef int (*read_frame_fn)(void*, void*);

int av_read_frame(void* s, void* packet) {
  static read_frame_fn real = NULL;
  if (real == NULL) real = (read_frame_fn)dlsym(RTLD_NEXT, "av_read_frame");
  int due = 1;
  if (getpid() != (pid_t)syscall(SYS_gettid) && atomic_compare_exchange_strong(&read_exit, &due, 2)) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[64];
    snprintf(line, sizeof line, "%lld.%06ld\n", (long long)now.tv_sec, now.tv_nsec / 1000);
    report(line);
    exit(3);
  }
  return real(s, packet);
}

static pthread_barrier_t together;

static void* exit_with(void* status) {
  pthread_barrier_wait(&together);
  exit((int)(long)status);
}

static void* exit_later(void* arg) {
  const double seconds = *(const double*)arg;
  sleep_seconds(seconds);
  const char* mode = getenv("MIRAVEL_EXIT_MODE");
  if (mode != NULL && strcmp(mode, "lock") == 0) {
    pthread_mutex_lock(&frame_lock);
    exit(3);
  }
  if (mode != NULL && strcmp(mode, "decoder") == 0) {
    atomic_store(&read_exit, 1);
    return NULL;
  }
  if (mode != NULL && strcmp(mode, "fork") == 0) {
    fork_and_exit_in_child();
    return NULL;
  }
  if (mode != NULL && strcmp(mode, "twice") == 0) {
    pthread_barrier_init(&together, NULL, 2);
    pthread_t other;
    if (pthread_create(&other, NULL, exit_with, (void*)4L) == 0) exit_with((void*)3L);
  }
  exit(3);
}

__attribute__((constructor)) static void start_exit_timer(void) {
  static double seconds;
  if (strcmp(program_invocation_short_name, "miravel") != 0) return;
  const char* after = getenv("MIRAVEL_EXIT_AFTER");
  if (after == NULL) return;
  seconds = atof(after);
  pthread_t thread;
  if (pthread_create(&thread, NULL, exit_later, &seconds) == 0) pthread_detach(thread);
}
