#include <algorithm>
#include <cstring>
#include <functional>

#include "support/process_state.h"

namespace pn {
namespace {

// A block holds the lines of some two hundred pictures.
constexpr std::size_t kBlockSize = 64 * 1024;

std::size_t SlotOf(std::string_view path, std::size_t slots) {
  return std::hash<std::string_view>{}(path) & (slots - 1);
}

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
      if (first == 0) {
        continue;
      }
      std::size_t slot = SlotOf(lines_[first - 1].Path(), grown.size());
      while (grown[slot] != 0) {
        slot = (slot + 1) & (grown.size() - 1);
      }
      grown[slot] = first;
    }
    firstLines_.swap(grown);
  }
  const std::string_view path = lines_.back().Path();
  for (std::size_t slot = SlotOf(path, firstLines_.size());;
       slot = (slot + 1) & (firstLines_.size() - 1)) {
    std::uint32_t& first = firstLines_[slot];
    if (first == 0) {
      first = static_cast<std::uint32_t>(lines_.size());
      return;
    }
    if (lines_[first - 1].Path() == path) {
      return;  // an earlier line of the path
    }
  }
}

std::size_t PictureInfoList::FirstLineOf(std::string_view path) const {
  if (firstLines_.empty()) {
    return std::string_view::npos;
  }
  for (std::size_t slot = SlotOf(path, firstLines_.size());;
       slot = (slot + 1) & (firstLines_.size() - 1)) {
    const std::uint32_t first = firstLines_[slot];
    if (first == 0) {
      return std::string_view::npos;
    }
    if (lines_[first - 1].Path() == path) {
      return first - 1;
    }
  }
}

}  // namespace pn
