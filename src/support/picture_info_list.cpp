#include <algorithm>
#include <cstring>
#include <functional>

#include "support/process_state.h"

namespace pn {
namespace {

// A block holds the lines of some two hundred pictures.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

void PictureInfoList::Add(std::string_view line, std::size_t pathLength) {
  if (blocks_.empty() || line.size() > blockSize_ - blockUsed_) {
    // A line longer than a block gets one of its own.
    blockSize_ = std::max(kBlockSize, line.size());
    blocks_.push_back(std::make_unique<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* const stored = blocks_.back().get() + blockUsed_;
  std::memcpy(stored, line.data(), line.size());
  blockUsed_ += line.size();
  lines_.push_back({stored, static_cast<std::uint32_t>(line.size()),
                    static_cast<std::uint32_t>(std::min(pathLength, line.size()))});

  if (2 * lines_.size() > firstLines_.size()) {
    // Twice the slots, each path's first line placed again in its order.
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, 2 * firstLines_.size()), 0);
    for (const std::uint32_t first : firstLines_) {
      if (first != 0) {
        grown[SlotFor(grown, lines_[first - 1].Path())] = first;
      }
    }
    firstLines_.swap(grown);
  }
  // An earlier line of the path keeps its place.
  std::uint32_t& first = firstLines_[SlotFor(firstLines_, lines_.back().Path())];
  if (first == 0) {
    first = static_cast<std::uint32_t>(lines_.size());
  }
}

std::size_t PictureInfoList::FirstLineOf(std::string_view path) const {
  if (firstLines_.empty()) {
    return std::string_view::npos;
  }
  const std::uint32_t first = firstLines_[SlotFor(firstLines_, path)];
  return first == 0 ? std::string_view::npos : first - 1;
}

std::size_t PictureInfoList::SlotFor(const std::vector<std::uint32_t>& slots,
                                     std::string_view path) const {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(path)&mask;; slot = (slot + 1) & mask) {
    if (slots[slot] == 0 || lines_[slots[slot] - 1].Path() == path) {
      return slot;
    }
  }
}

}  // namespace pn
