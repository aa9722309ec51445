/*
 * Serves a picture's bytes either from a file descriptor or from a memory span, always through the
 * one fixed buffer, so callers read both the same way. Every consumer takes bytes from buffer_
 * between pos_ and len_ and calls refill once they are used up. After a refill that yields
 * nothing, eof_ stays set and later calls end at once. Only rewind clears eof_ and the saved read
 * error.
 */
#include "exitview/picture_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace miravel::exitview {

PictureSource PictureSource::from_fd(int fd) {
  PictureSource s;
  s.fd_ = fd;
  return s;
}

PictureSource PictureSource::from_bytes(std::span<const std::uint8_t> bytes) {
  PictureSource s;
  s.memory_ = bytes;
  return s;
}

bool PictureSource::refill() {
  pos_ = 0;
  len_ = 0;
  if (eof_) return false;
  if (fd_ < 0) {
    // The memory path copies at most one buffer's worth from memory_pos_: a 10000-byte span gives
    // 8192 bytes, then 1808, then 0, which sets eof_.
    const std::size_t n = std::min(PICTURE_READ_BUFFER, memory_.size() - memory_pos_);
    if (n > 0) std::memcpy(buffer_, memory_.data() + memory_pos_, n);
    memory_pos_ += n;
    len_ = n;
  } else {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, PICTURE_READ_BUFFER);
      // An interrupted read is retried; any other failure is kept in error_ and then ends reading
      // like end of file, since len_ stays 0.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
      break;
    }
  }
  if (len_ == 0) eof_ = true;
  return len_ > 0;
}

std::size_t PictureSource::read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == len_ && !refill()) break;
    const std::size_t k = std::min(n - done, len_ - pos_);
    std::memcpy(out + done, buffer_ + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

void PictureSource::skip(std::size_t n) {
  while (n > 0) {
    if (pos_ == len_ && !refill()) return;
    const std::size_t k = std::min(n, len_ - pos_);
    pos_ += k;
    n -= k;
  }
}

bool PictureSource::find_byte(std::uint8_t value) {
  for (;;) {
    if (pos_ == len_ && !refill()) return false;
    const void* hit = std::memchr(buffer_ + pos_, value, len_ - pos_);
    if (hit) {
      // pos_ moves one past the match, so the found byte counts as read.
      pos_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer_) + 1;
      return true;
    }
    pos_ = len_;
  }
}

// Not const: when the buffer is used up this refills, which may read from the file.
bool PictureSource::at_end() { return pos_ == len_ && !refill(); }

bool PictureSource::rewind() {
  pos_ = 0;
  len_ = 0;
  eof_ = false;
  error_ = 0;
  if (fd_ < 0) {
    memory_pos_ = 0;
    return true;
  }
  // Only a return to offset 0 counts as success; the memory path above always succeeds.
  return ::lseek(fd_, 0, SEEK_SET) == 0;
}

}  // namespace miravel::exitview
