#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pn {

// The picture descriptions read so far in this run: lines are only ever appended, and the
// first line of a path wins. A pass keeps a line per picture, so the list is kept tight: the
// lines stand end to end in blocks that never move, and the first line of each path is found
// through an open-addressed table of line numbers (the keys are the paths at the start of the
// lines themselves: a second copy of every path would cost a large folder dearly).
class PictureInfoList {
 public:
  PictureInfoList() = default;
  // The lines view the blocks: a copy would view another list's bytes.
  PictureInfoList(const PictureInfoList&) = delete;
  PictureInfoList& operator=(const PictureInfoList&) = delete;
  PictureInfoList(PictureInfoList&&) = default;
  PictureInfoList& operator=(PictureInfoList&&) = default;

  // Appends line, whose first pathLength bytes are its file's path.
  void Add(std::string_view line, std::size_t pathLength);
  // The index of the first line of path; npos when it has none.
  std::size_t FirstLineOf(std::string_view path) const;

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string_view operator[](std::size_t index) const { return lines_[index].Text(); }
  std::string_view at(std::size_t index) const { return lines_.at(index).Text(); }
  std::string_view back() const { return lines_.back().Text(); }

 private:
  struct Line {
    const char* data;
    std::uint32_t size;
    std::uint32_t pathLength;
    std::string_view Text() const { return {data, size}; }
    std::string_view Path() const { return {data, pathLength}; }
  };
  // The slot of slots (a power of two of them, not all used) that holds path's first line, or
  // the empty one where it would go: probed in turn from the path's hash.
  std::size_t SlotFor(const std::vector<std::uint32_t>& slots, std::string_view path) const;

  // Where the first line of each path is: its index + 1, or 0 for an empty slot. At most half
  // of the slots are used.
  std::vector<std::uint32_t> firstLines_;
  std::deque<Line> lines_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
};

// Everything the process shares between its parts, with the values of a fresh start.
struct ProcessState {
  // Where the folder picker starts; the system root at first.
  std::string SelectedFolder;
  // Set by start-up; every call site that logs tests it first.
  bool DebugLogEnabled = false;
  // The log next to the program file; "debug.log" until process initialisation.
  std::string LogFileName = "debug.log";
  // True while one DebugLog call composes and writes its line.
  bool DebugLogBusy = false;
  // Does not exist until start-up creates it empty; it only grows afterwards.
  std::optional<PictureInfoList> PictureInfoCache;
  // Whether the file list loader prefixes each line with the date-modified key.
  bool KeyDateModified = false;
  // Set by a maker-note decoder whose result is a block of finished lines rather than a value;
  // the maker-note walk clears it before each entry and reads it right after the decoder.
  bool DecoderWroteLines = false;
  // Benchmarks only, to tell what the record of a pass costs: with RecordPasses false, numbering
  // passes keep no record of their renames (nothing to put back after a crash, nothing to
  // undo); with WritePassRecords false, they make it as always but write it nowhere.
  bool RecordPasses = true;
  bool WritePassRecords = true;
  // The folder records that journals of this process hold where the file system gives no lock:
  // a record that names this process and is not among them is of a journal that has ended.
  std::vector<std::string> HeldRecords;
};

ProcessState& State();

// Back to the values of a fresh start (tests).
void ResetProcessState();

}  // namespace pn
