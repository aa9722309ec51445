#pragma once
// The bytes of one picture as the decoders read them: from an open file
// through an 8 KiB buffer, or from memory (tests, the fuzzer), with the same
// read, skip and rewind steps either way.
#include <cstddef>
#include <cstdint>
#include <span>

namespace miravel::exitview {

inline constexpr std::size_t PICTURE_READ_BUFFER = 8192;

class PictureSource {
 public:
  // Reads from a file descriptor the caller keeps open.
  static PictureSource from_fd(int fd);
  // Reads from bytes the caller keeps alive.
  static PictureSource from_bytes(std::span<const std::uint8_t> bytes);

  // Copies up to n bytes; fewer only at the end or on a read error.
  std::size_t read(std::uint8_t* out, std::size_t n);
  // Skips n bytes forward (stops at the end).
  void skip(std::size_t n);
  // Skips to the next byte equal to value and reads it; false at the end.
  bool find_byte(std::uint8_t value);
  // True once everything was read (or reading failed).
  bool at_end();
  // Back to the first byte; false when the file cannot seek.
  bool rewind();
  // errno of the last failed read, 0 when none.
  int read_error() const { return error_; }

 private:
  PictureSource() = default;
  bool refill();

  int fd_ = -1;
  std::span<const std::uint8_t> memory_;
  std::size_t memory_pos_ = 0;
  std::uint8_t buffer_[PICTURE_READ_BUFFER];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace miravel::exitview
