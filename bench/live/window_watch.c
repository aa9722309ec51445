// Used by bench/live/endings.sh: waits until an X window leaves the screen
// (unmapped or destroyed, whichever comes first) and prints the wall-clock
// time of that moment in seconds, as bash's EPOCHREALTIME gives it. Prints
// "ready" once it listens, so the caller knows nothing is missed.
//   window_watch WINDOW_ID
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 2;
  const Window w = (Window)strtoul(argv[1], NULL, 0);
  XSetErrorHandler(ignore_errors);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) {
    puts("not viewable");
    return 1;
  }
  XSelectInput(d, w, StructureNotifyMask);
  XSync(d, False);
  puts("ready");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if ((e.type == UnmapNotify || e.type == DestroyNotify) && e.xany.window == w) break;
  }
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  printf("%lld.%06ld\n", (long long)t.tv_sec, t.tv_nsec / 1000);
  return 0;
}
