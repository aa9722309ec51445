/* Preloaded into the program by the window-ending test: the process's last
   step, _exit() or _Exit(), first writes "ending" to MIRAVEL_SLOW_END_REPORT
   and then waits MIRAVEL_SLOW_END seconds, as a machine whose cores are all
   busy keeps an ending process's last threads waiting. What the program
   shows in that time is what a user would see. Only the program itself is
   touched, not the other programs of a chain nor a process forked from
   it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*exit_fn)(int);

static pid_t loaded_in = 0;

__attribute__((constructor)) static void note_process(void) { loaded_in = getpid(); }

static void wait_before_leaving(void) {
  // The program itself, not a process forked from it.
  if (strcmp(program_invocation_short_name, "miravel") != 0 || getpid() != loaded_in) return;
  const char* report = getenv("MIRAVEL_SLOW_END_REPORT");
  const char* seconds = getenv("MIRAVEL_SLOW_END");
  if (report == NULL || seconds == NULL) return;
  const int fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const ssize_t ignored = write(fd, "ending\n", 7);
    (void)ignored;
    close(fd);
  }
  struct timespec ts = {atoi(seconds), 0};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void _exit(int status) {
  wait_before_leaving();
  ((exit_fn)dlsym(RTLD_NEXT, "_exit"))(status);
  for (;;) {
  }
}

void _Exit(int status) {
  wait_before_leaving();
  ((exit_fn)dlsym(RTLD_NEXT, "_Exit"))(status);
  for (;;) {
  }
}
