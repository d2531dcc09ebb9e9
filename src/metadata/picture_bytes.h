#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pn {

// The reader's own errors: what a malformed picture raises while it is decoded. The reader
// catches them at its fixed points; none escapes LoadFile.
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read outside the bytes being decoded, or a picture so malformed that decoding it further
// would cost unbounded time or memory.
class EReadError : public EPictureError {
 public:
  using EPictureError::EPictureError;
};

// Call only inside a catch handler of a guard that keeps one picture from ending a pass. The
// error being handled is dropped. An error of another type than the reader's own is a fault of
// the reader itself: the fuzz build stops the process there, so that the fuzzer reports the
// input; other builds drop it too.
void DropPictureError() noexcept;

// A read-only window on bytes that another object holds (a section read from a file, or a part
// of one). Copying a view copies no bytes; it stays valid as long as the bytes it looks at.
// Positions count from 1. Every range is checked in 64 bits before a byte is touched.
class TByteView {
 public:
  TByteView() = default;
  explicit TByteView(std::string_view bytes) : bytes_(bytes) {}
  // A view of a temporary would outlive its bytes.
  explicit TByteView(std::string&&) = delete;

  std::string_view bytes() const { return bytes_; }
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  bool starts_with(std::string_view prefix) const { return bytes_.starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return bytes_.ends_with(suffix); }
  // A copy of the bytes, for what must outlive them.
  operator std::string() const { return std::string(bytes_); }

  // True when count bytes from position lie wholly inside the view.
  bool Contains(std::int64_t position, std::int64_t count) const {
    return position >= 1 && count >= 0 && position - 1 <= size() &&
           count <= size() - (position - 1);
  }
  // count bytes from position. Throws EReadError unless they lie wholly inside the view.
  std::string_view At(std::int64_t position, std::int64_t count) const {
    if (!Contains(position, count)) {
      throw EReadError("read outside the buffer");
    }
    return bytes_.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count));
  }
  // count bytes from position, clipped to the view: a start below 1 counts as 1, a start beyond
  // the end gives nothing, and fewer bytes come back when the view ends first. Never throws.
  std::string_view Clipped(std::int64_t position, std::int64_t count) const {
    if (count <= 0) {
      return {};
    }
    const std::int64_t start = position < 1 ? 0 : position - 1;
    if (start >= size()) {
      return {};
    }
    const std::int64_t left = size() - start;
    return bytes_.substr(static_cast<std::size_t>(start),
                         static_cast<std::size_t>(count < left ? count : left));
  }

  friend bool operator==(const TByteView& view, std::string_view bytes) {
    return view.bytes_ == bytes;
  }

 private:
  std::string_view bytes_;
};

}  // namespace pn
