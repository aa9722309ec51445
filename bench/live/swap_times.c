// Preloaded into the program by bench/live/rotation.sh: writes the monotonic
// time of every buffer swap (one line, seconds) to MIRAVEL_SWAP_LOG, so the
// frame times of the real program can be measured from outside, with
// nothing of the program changed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void*);

void SDL_GL_SwapWindow(void* window) {
  static swap_fn real = NULL;
  static int fd = -2;
  if (real == NULL) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  if (fd == -2) {
    const char* path = getenv("MIRAVEL_SWAP_LOG");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  real(window);
  if (fd >= 0) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    const int n = snprintf(line, sizeof line, "%lld.%09ld\n", (long long)t.tv_sec, t.tv_nsec);
    if (n > 0) {
      const ssize_t ignored = write(fd, line, (size_t)n);
      (void)ignored;
    }
  }
}
