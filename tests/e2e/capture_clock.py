"""When each part of a capture by SDL's disk driver was written.

The disk driver paces itself by sleeping one buffer's length between writes.
On a busy machine those sleeps run long and the capture falls behind real
time (by half, seen on a loaded virtual machine), so the number of frames
before a sound is not the time at which it played. A watcher notes the size
of each capture file a few dozen times a second; a frame's time is when the
file first held it, which strikes and the journey's end follow by the clock.
"""
import os
import threading
import time

FRAME_BYTES = 4  # 16-bit stereo


class CaptureClock:
    def __init__(self, *paths):
        self._marks = {p: [] for p in paths}  # path: [(monotonic time, size)]
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stop.is_set():
            now = time.monotonic()
            for path, marks in self._marks.items():
                try:
                    size = os.path.getsize(path)
                except OSError:
                    continue
                with self._lock:
                    marks.append((now, size))
            self._stop.wait(0.02)

    def stop(self):
        self._stop.set()
        self._thread.join()

    def time_of(self, path, frame):
        """The time (time.monotonic) at which frame `frame` of `path` was
        first in the file, or None when it was not seen there."""
        want = (frame + 1) * FRAME_BYTES
        with self._lock:
            marks = list(self._marks[path])
        before = None
        for t, size in marks:
            if size >= want:
                if before is None:
                    return t
                # Between the last look without it and the first with it.
                return (before + t) / 2
            before = t
        return None

    def seconds_between(self, path, first, second):
        a = self.time_of(path, first)
        b = self.time_of(path, second)
        return None if a is None or b is None else b - a
