#include "numbering/pass_journal.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/ui_services.h"
#include "support/debug_log.h"
#include "support/process_state.h"

namespace pn {
namespace {

constexpr std::string_view kMagic = "prefix-numbers journal";
constexpr std::string_view kVersion = "3";
constexpr std::string_view kVersionWithoutOwner = "2";
constexpr std::string_view kVersionWithoutChecksum = "1";
constexpr std::string_view kRecordEnding = ".journal";
constexpr std::string_view kLockEnding = ".lock";
constexpr std::string_view kTemporaryEnding = ".journal.new";
static_assert(kMagic.size() + 1 + kVersion.size() + 1 == kFinishedMarkOffset);
constexpr std::size_t kTailOffset = kChecksumOffset + kChecksumDigits + 1;

// The CRC-32 of bytes, in pieces zlib takes whatever the length.
std::uint32_t Crc(std::uint32_t sum, std::string_view bytes) {
  uLong crc = sum;
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// The checksum of a record of version (2 or later) whose mark is mark and whose bytes from the
// NUL behind the checksum on have the CRC tailSum over tailLength bytes.
std::uint32_t RecordSum(char version, char mark, std::uint32_t tailSum, std::size_t tailLength) {
  std::string head;
  head += kMagic;
  head += '\0';
  head += version;
  head += '\0';
  head += mark;
  head += '\0';
  return static_cast<std::uint32_t>(
      crc32_combine(Crc(0, head), tailSum, static_cast<z_off_t>(tailLength)));
}

std::string SumText(std::uint32_t sum) {
  char text[kChecksumDigits + 1];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(sum));
  return text;
}

void Log(const std::string& text) {
  if (State().DebugLogEnabled) {
    DebugLog("FolderJournal: " + text);
  }
}

// FNV-1a, 64 bits: a stable, short file name for a folder path.
std::string PathHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void Field(std::string& out, std::string_view value) {
  out += value;
  out += '\0';
}

// Written without a string of its own: a record holds several numbers for every file.
template <typename Number>
void NumberField(std::string& out, Number value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  Field(out, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Reads NUL-terminated fields off the front of a record.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
  std::optional<std::string_view> Text() {
    const auto end = rest_.find('\0');
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return field;
  }
  template <typename Number>
  bool Read(Number& value) {
    const auto text = Text();
    if (!text || text->empty()) {
      return false;
    }
    const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
    return failure == std::errc() && end == text->data() + text->size();
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::string PathInFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() == platform::kPathSeparator) {
    path.pop_back();
  }
  path += platform::kPathSeparator;
  path += name;
  return path;
}

namespace {

void AppendEntry(std::string& out, const platform::FileIdentity& identity,
                 std::uint64_t contentHash, std::string_view oldName, std::string_view newName) {
  NumberField(out, identity.inode);
  NumberField(out, identity.size);
  NumberField(out, identity.modified);
  NumberField(out, contentHash);
  Field(out, oldName);
  Field(out, newName);
}

// Everything before the stages, as written by owner: magic, version, mark, checksum (zeros
// until the record is whole), the folder and how its files are known, the owner, and the
// number of stages, which a record holds at most 2 of, so it is one digit.
void AppendHeader(std::string& out, const PassRecord& header, const platform::RecordOwner& owner,
                  std::size_t stages) {
  Field(out, kMagic);
  Field(out, kVersion);
  Field(out, header.finished ? "D" : "U");
  Field(out, std::string(kChecksumDigits, '0'));
  Field(out, header.folder);
  NumberField(out, header.device);
  NumberField(out, header.inode);
  Field(out, header.unstableInodes ? "size-date" : "inode");
  NumberField(out, header.folderBirth);
  Field(out, owner.host);
  Field(out, owner.boot);
  NumberField(out, owner.process);
  NumberField(out, stages);
}

// Puts the checksum of the record that starts at start of out in its place.
RecordTail Seal(std::string& out, std::size_t start) {
  const std::string_view behind = std::string_view(out).substr(start + kTailOffset - 1);
  const RecordTail tail{Crc(0, behind), behind.size(), kVersion[0]};
  out.replace(
      start + kChecksumOffset, kChecksumDigits,
      SumText(RecordSum(tail.version, out[start + kFinishedMarkOffset], tail.sum, tail.length)));
  return tail;
}

// The record as written by owner.
std::string Encode(const PassRecord& record, const platform::RecordOwner& owner, RecordTail& tail) {
  std::size_t size = 160 + record.folder.size() + owner.host.size() + owner.boot.size();
  for (const auto& stage : record.stages) {
    for (const JournalEntry& entry : stage) {
      size += EntrySize(entry.identity, entry.contentHash, entry.oldName, entry.newName);
    }
  }
  std::string out;
  out.reserve(size);
  AppendHeader(out, record, owner, record.stages.size());
  for (const auto& stage : record.stages) {
    NumberField(out, stage.size());
    for (const JournalEntry& entry : stage) {
      AppendEntry(out, entry.identity, entry.contentHash, entry.oldName, entry.newName);
    }
  }
  Field(out, "end");
  tail = Seal(out, 0);
  return out;
}

// As DecodeRecord; tail, when given, gets what marking a record needs (nothing for version 1).
std::optional<PassRecord> Decode(std::string_view bytes, std::string* damage,
                                 std::optional<RecordTail>* tail) {
  std::string unused;
  std::string& why = damage != nullptr ? *damage : unused;
  why = "it is not a whole record";
  FieldReader in(bytes);
  PassRecord record;
  const auto version = in.Text() == kMagic ? in.Text() : std::nullopt;
  if (version != kVersion && version != kVersionWithoutOwner &&
      version != kVersionWithoutChecksum) {
    why = "it is not a record of this program";
    return std::nullopt;
  }
  const auto mark = in.Text();
  if (mark != "D" && mark != "U") {
    return std::nullopt;
  }
  record.finished = mark == "D";
  if (version != kVersionWithoutChecksum) {
    const auto sum = in.Text();
    if (!sum || sum->size() != kChecksumDigits || bytes.size() < kTailOffset) {
      return std::nullopt;
    }
    const std::string_view behind = bytes.substr(kTailOffset - 1);
    const RecordTail read{Crc(0, behind), behind.size(), (*version)[0]};
    if (*sum != SumText(RecordSum(read.version, (*mark)[0], read.sum, read.length))) {
      why = "its checksum does not match";
      return std::nullopt;
    }
    if (tail != nullptr) {
      *tail = read;
    }
  }
  const auto folder = in.Text();
  if (!folder || !in.Read(record.device) || !in.Read(record.inode)) {
    return std::nullopt;
  }
  record.folder = std::string(*folder);
  const auto kind = in.Text();
  if (kind != "inode" && kind != "size-date") {
    return std::nullopt;
  }
  record.unstableInodes = kind == "size-date";
  if (version == kVersion) {
    if (!in.Read(record.folderBirth)) {
      return std::nullopt;
    }
    const auto host = in.Text();
    const auto boot = in.Text();
    if (!host || !boot || !in.Read(record.owner.process)) {
      return std::nullopt;
    }
    record.owner.host = std::string(*host);
    record.owner.boot = std::string(*boot);
  }
  std::size_t stages = 0;
  if (!in.Read(stages) || stages > 2) {
    return std::nullopt;
  }
  for (std::size_t s = 0; s < stages; ++s) {
    std::size_t count = 0;
    if (!in.Read(count) || count > bytes.size()) {
      return std::nullopt;
    }
    auto& stage = record.stages.emplace_back();
    stage.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      JournalEntry entry;
      if (!in.Read(entry.identity.inode) || !in.Read(entry.identity.size) ||
          !in.Read(entry.identity.modified) ||
          (version != kVersionWithoutChecksum && !in.Read(entry.contentHash))) {
        return std::nullopt;
      }
      const auto oldName = in.Text();
      const auto newName = in.Text();
      if (!oldName || !newName) {
        return std::nullopt;
      }
      entry.oldName = std::string(*oldName);
      entry.newName = std::string(*newName);
      stage.push_back(std::move(entry));
    }
  }
  if (in.Text() != "end" || !in.AtEnd()) {
    return std::nullopt;
  }
  why.clear();
  return record;
}

}  // namespace

PassRecord RecordOf(const platform::FolderIdentity& folder) {
  PassRecord record;
  record.folder = folder.resolvedPath;
  record.device = folder.device;
  record.inode = folder.inode;
  record.unstableInodes = folder.unstableInodes;
  record.folderBirth = folder.birth;
  return record;
}

std::string EncodeRecord(const PassRecord& record) {
  RecordTail tail;
  return Encode(record, record.owner, tail);
}

std::optional<PassRecord> DecodeRecord(std::string_view bytes, std::string* damage) {
  return Decode(bytes, damage, nullptr);
}

namespace {

// Each write of the folder's record: the length of the record in kFrameDigits hex digits, a
// NUL, the record.
constexpr std::size_t kFrameDigits = 16;
constexpr std::size_t kFrameHead = kFrameDigits + 1;

// The head of a write of length bytes: the length in kFrameDigits hex digits and a NUL.
std::string FrameHead(std::size_t length) {
  char head[kFrameHead + 1];
  std::snprintf(head, sizeof head, "%016llx", static_cast<unsigned long long>(length));
  return std::string(head, kFrameHead);
}

std::string Framed(const std::string& record) {
  return FrameHead(record.size()) + record;
}

template <typename Number>
std::size_t Digits(Number value) {
  char text[24];
  return static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
}

}  // namespace

std::size_t EntrySize(const platform::FileIdentity& identity, std::uint64_t contentHash,
                      std::string_view oldName, std::string_view newName) {
  return Digits(identity.inode) + Digits(identity.size) + Digits(identity.modified) +
         Digits(contentHash) + oldName.size() + newName.size() + 6;
}

RunningRecord::RunningRecord(const PassRecord& header, const platform::RecordOwner& owner) {
  bytes_.resize(kFrameHead);
  AppendHeader(bytes_, header, owner, 0);
  stagesField_ = bytes_.size() - 2;
}

void RunningRecord::OpenStage(std::size_t files, std::size_t bytes) {
  if (closed_) {
    bytes_.resize(bytes_.size() - 4);
    closed_ = false;
  }
  stageStarts_.push_back(bytes_.size());
  bytes_.reserve(bytes_.size() + 24 + bytes + 4);
  NumberField(bytes_, files);
  bytes_[stagesField_] = static_cast<char>('0' + ++stages_);
}

void RunningRecord::Add(const platform::FileIdentity& identity, std::uint64_t contentHash,
                        std::string_view oldName, std::string_view newName) {
  AppendEntry(bytes_, identity, contentHash, oldName, newName);
}

void RunningRecord::DropStage() {
  bytes_.resize(stageStarts_.back());
  stageStarts_.pop_back();
  closed_ = false;
  bytes_[stagesField_] = static_cast<char>('0' + --stages_);
}

const std::string& RunningRecord::Framed(bool finished, RecordTail& tail) {
  if (!closed_) {
    Field(bytes_, "end");
    closed_ = true;
  }
  bytes_[kFrameHead + kFinishedMarkOffset] = finished ? 'D' : 'U';
  tail = Seal(bytes_, kFrameHead);
  bytes_.replace(0, kFrameHead, FrameHead(bytes_.size() - kFrameHead));
  return bytes_;
}

std::string_view RunningRecord::Record() const {
  return std::string_view(bytes_).substr(kFrameHead);
}

PassRecord RunningRecord::Decoded() {
  RecordTail tail;
  return *Decode(std::string_view(Framed(false, tail)).substr(kFrameHead), nullptr, nullptr);
}

// The writes of the folder's record, read in order.
struct RecordFrames {
  // The last whole write, where its record begins, and what marking it needs.
  std::optional<PassRecord> last;
  std::size_t lastStart = 0;
  std::optional<RecordTail> tail;
  // Where the whole writes end.
  std::size_t end = 0;
  // Why a write cannot be read; empty when every whole one can.
  std::string damage;
};

namespace {

RecordFrames ReadFrames(std::string_view bytes) {
  RecordFrames frames;
  std::size_t at = 0;
  while (bytes.size() - at >= kFrameHead) {
    std::uint64_t length = 0;
    const char* digits = bytes.data() + at;
    const auto [end, bad] = std::from_chars(digits, digits + kFrameDigits, length, 16);
    if (bad != std::errc() || end != digits + kFrameDigits || bytes[at + kFrameDigits] != '\0') {
      frames.damage = "it is not a whole record";
      return frames;
    }
    // A write that a crash cut short was never followed by a rename: the one before it holds.
    if (length > bytes.size() - at - kFrameHead) {
      break;
    }
    std::optional<RecordTail> tail;
    auto record = Decode(bytes.substr(at + kFrameHead, length), &frames.damage, &tail);
    if (!record) {
      return frames;
    }
    frames.last = std::move(record);
    frames.lastStart = at + kFrameHead;
    frames.tail = tail;
    at += kFrameHead + length;
  }
  frames.end = at;
  return frames;
}

void LetGoOfRecord(const std::string& path) {
  std::vector<std::string>& held = State().HeldRecords;
  const auto it = std::find(held.begin(), held.end(), path);
  if (it != held.end()) {
    held.erase(it);
  }
}

std::string RunningRefusal(const std::string& folder) {
  return "Another pass is renaming or previewing files in " + platform::Ui().ShownName(folder) +
         ".";
}

std::string OtherHostRefusal(const std::string& folder, const platform::RecordOwner& owner) {
  return "The last pass in " + platform::Ui().ShownName(folder) + " was started on " + owner.host +
         " by process " + std::to_string(owner.process) +
         " and has not ended. The folder's file system keeps no locks, so whether that pass "
         "still runs cannot be told from here. When no pass runs there any more, run again on " +
         owner.host + ": that finishes it.";
}

}  // namespace

FolderJournal::FolderJournal(const std::string& folder)
    : folder_(folder), simulated_(platform::Files().Simulated()), owner_(platform::ThisProcess()) {
  platform::StateFiles& files = platform::JournalFiles();
  const platform::ErrorCode unresolved = platform::IdentifyFolder(folder, identity_);
  // Named as the folder lists it, the record is one file to the system whatever spelling of the
  // folder a pass was given.
  runningPath_ = PathInFolder(unresolved == 0  ? identity_.listedPath
                              : folder.empty() ? "."
                                               : folder,
                              kPassRecordName);
  // The folder's own lock first: it holds whatever path names the folder.
  if (simulated_) {
    RefuseWhenHeld();
  } else {
    OpenRunning();
  }
  if (unresolved != 0) {
    reason_ = platform::SystemErrorText(unresolved);
    return;
  }
  stateFolder_ = platform::StateFolder();
  if (stateFolder_.empty()) {
    reason_ = platform::NoStateFolderReason();
    return;
  }
  const std::string base = PathInFolder(stateFolder_, PathHash(identity_.resolvedPath));
  recordPath_ = base + std::string(kRecordEnding);
  // A dry run makes nothing in the state folder, not even its lock.
  if (simulated_) {
    return;
  }
  if (const platform::ErrorCode failure = files.MakeFolder()) {
    reason_ = platform::SystemErrorText(failure);
    return;
  }
  platform::ErrorCode failure = 0;
  auto lock = files.TryLock(base + std::string(kLockEnding), failure);
  if (lock == nullptr) {
    if (failure == platform::kWouldBlock) {
      throw EPassRefused(RunningRefusal(folder));
    }
    // A state folder without locks still keeps records: the folder's own record, locked or
    // owned, keeps two passes on the folder apart.
    if (failure == platform::kNoLocks) {
      Log("no lock can be held in " + stateFolder_);
      return;
    }
    reason_ = platform::SystemErrorText(failure);
    return;
  }
  locks_.push_back(std::move(lock));
}

void FolderJournal::OpenRunning() {
  platform::StateFiles& files = platform::JournalFiles();
  claimSize_ = 0;
  running_ = files.OpenLocked(runningPath_, true, runningFailure_);
  lockless_ = runningFailure_ == platform::kNoLocks;
  if (lockless_) {
    runningFailure_ = 0;
  }
  if (runningFailure_ == platform::kWouldBlock) {
    throw EPassRefused(RunningRefusal(folder_));
  }
  if (running_ == nullptr) {
    // A record this user may read but not write is still held by its pass, or is not.
    RefuseWhenHeld();
    return;
  }
  std::string bytes;
  if (running_->Read(bytes) == 0) {
    runningSize_ = bytes.size();
    if (lockless_) {
      Log("no lock can be held on " + runningPath_ + ": the record names its pass instead");
      Claim(bytes);
      if (running_ != nullptr) {
        State().HeldRecords.push_back(runningPath_);
      }
    }
  }
}

void FolderJournal::RefuseWhenHeld() const {
  platform::StateFiles& files = platform::JournalFiles();
  const platform::ErrorCode held = files.TestLock(runningPath_);
  if (held == platform::kWouldBlock) {
    throw EPassRefused(RunningRefusal(folder_));
  }
  std::string bytes;
  if (held == platform::kNoLocks && files.ReadFile(runningPath_, bytes) == 0) {
    RefuseWhenOwned(ReadFrames(bytes));
  }
}

void FolderJournal::RefuseWhenOwned(const RecordFrames& frames) const {
  // A record of an earlier version names no owner: as with a lock found free, its pass never
  // ended. A damaged one is told by LoadRunning.
  if (!frames.last || frames.last->owner.process == 0) {
    return;
  }
  const PassRecord& last = *frames.last;
  platform::OwnerState state = platform::LookAtOwner(last.owner);
  // This process: its pass runs only while one of its journals holds the record.
  const std::vector<std::string>& held = State().HeldRecords;
  if (state == platform::OwnerState::Running && last.owner == owner_ &&
      std::find(held.begin(), held.end(), runningPath_) == held.end()) {
    state = platform::OwnerState::Gone;
  }
  switch (state) {
    case platform::OwnerState::Running:
      throw EPassRefused(RunningRefusal(folder_));
    case platform::OwnerState::OtherHost:
      // A pass of another machine that marked its record done renames nothing any more.
      if (!last.finished) {
        Log("the record " + runningPath_ + " is of " + last.owner.host + ", process " +
            std::to_string(last.owner.process));
        throw EPassRefused(OtherHostRefusal(folder_, last.owner));
      }
      return;
    case platform::OwnerState::Gone:
      return;
  }
}

void FolderJournal::Claim(const std::string& bytes) {
  const RecordFrames frames = ReadFrames(bytes);
  RefuseWhenOwned(frames);
  if (!frames.damage.empty()) {
    return;
  }
  RecordTail tail;
  std::string frame;
  std::uint64_t at = 0;
  if (frames.last && !frames.last->stages.empty()) {
    // A pass that never ended (or ended between its mark and the record's removal): its
    // stages stay for what comes next, under this journal's owner.
    frame = Framed(Encode(*frames.last, owner_, tail));
    at = frames.end;
  } else {
    frame = Framed(Encode(RecordOf(identity_), owner_, tail));
  }
  platform::ErrorCode failure = at == 0 ? running_->Resize(0) : 0;
  if (failure == 0) {
    failure = running_->WriteAt(at, frame);
  }
  if (failure != 0) {
    Log("cannot write " + runningPath_ + ": " + platform::SystemErrorText(failure));
    runningFailure_ = failure;
    running_.reset();
    return;
  }
  // Two passes that found the record free at once both wrote it: the last write stays, and the
  // other pass is refused.
  std::string now;
  if (running_->Read(now) != 0 || now.size() != at + frame.size() ||
      now.compare(at, frame.size(), frame) != 0) {
    throw EPassRefused(RunningRefusal(folder_));
  }
  claimSize_ = at == 0 ? frame.size() : 0;
  runningSize_ = at == 0 ? 0 : now.size();
}

FolderJournal::~FolderJournal() {
  // A record that never held a stage (a plan that renamed nothing, a preview let go) goes with
  // its journal.
  if (running_ != nullptr && runningSize_ == 0) {
    platform::JournalFiles().RemoveFile(runningPath_);
  }
  if (running_ != nullptr && lockless_) {
    LetGoOfRecord(runningPath_);
  }
}

void FolderJournal::Damaged(const std::string& path, const std::string& why) const {
  Log("the record " + path + " of " + folder_ + " cannot be read: " + why);
  throw EJournalDamaged(
      "The record of the last pass in " + platform::Ui().ShownName(folder_) + " cannot be read (" +
      why + "), so nothing was renamed: the folder may still hold names that pass gave for a " +
      "while. The record is " + platform::Ui().ShownName(path) +
      ". If the folder's names are as they should be, move that file aside and run again.");
}

std::optional<PassRecord> FolderJournal::LoadRunning() {
  std::string bytes;
  const platform::ErrorCode failure = running_ != nullptr
                                          ? running_->Read(bytes)
                                          : platform::JournalFiles().ReadFile(runningPath_, bytes);
  if (failure == platform::kNotFound) {
    return std::nullopt;
  }
  if (failure != 0) {
    Damaged(runningPath_, platform::SystemErrorText(failure));
  }
  RecordFrames frames = ReadFrames(bytes);
  if (!frames.damage.empty()) {
    Damaged(runningPath_, frames.damage);
  }
  runningSize_ = frames.end;
  if (frames.last) {
    runningLast_ = frames.lastStart;
    runningTail_ = frames.tail;
  }
  if (!frames.last || frames.last->stages.empty()) {
    runningSize_ = 0;
    return std::nullopt;
  }
  return std::move(frames.last);
}

platform::ErrorCode FolderJournal::StoreRunning(const PassRecord& record) {
  RecordTail tail;
  const std::string frame = Framed(Encode(record, owner_, tail));
  return StoreFrame(frame, tail);
}

platform::ErrorCode FolderJournal::StoreRunning(RunningRecord& record) {
  RecordTail tail;
  const std::string& frame = record.Framed(false, tail);
  return StoreFrame(frame, tail);
}

platform::ErrorCode FolderJournal::StoreFrame(const std::string& frame, const RecordTail& tail) {
  if (running_ == nullptr) {
    return runningFailure_ != 0 ? runningFailure_ : platform::kNotFound;
  }
  // A record whose writes a crash cut short, or that held no stage, is emptied first; where
  // no lock can be had, the write that names this journal's owner is written over instead,
  // so that the record never lies empty for another pass to take.
  const bool overClaim = claimSize_ > 0 && frame.size() >= claimSize_;
  if (runningSize_ == 0 && !overClaim) {
    if (const platform::ErrorCode failure = running_->Resize(0)) {
      return failure;
    }
  }
  if (const platform::ErrorCode failure = running_->WriteAt(runningSize_, frame)) {
    Log("cannot write " + runningPath_ + ": " + platform::SystemErrorText(failure));
    return failure;
  }
  if (runningSize_ == 0) {
    // The record's own entry in the folder, made when the journal began.
    if (const platform::ErrorCode failure =
            platform::JournalFiles().SyncFolder(platform::WithoutTrailingSeparator(folder_))) {
      Log("cannot put " + runningPath_ + " on disk: " + platform::SystemErrorText(failure));
      running_->Resize(0);
      return failure;
    }
  }
  runningLast_ = runningSize_ + kFrameHead;
  runningSize_ += frame.size();
  runningTail_ = tail;
  claimSize_ = 0;
  return 0;
}

platform::ErrorCode FolderJournal::MarkRunning(bool finished) {
  if (running_ == nullptr || runningSize_ == 0) {
    return platform::kNotFound;
  }
  const char mark = finished ? 'D' : 'U';
  std::string patch(1, mark);
  if (runningTail_) {
    patch += '\0';
    patch +=
        SumText(RecordSum(runningTail_->version, mark, runningTail_->sum, runningTail_->length));
  }
  const platform::ErrorCode failure = running_->WriteAt(runningLast_ + kFinishedMarkOffset, patch);
  if (failure != 0) {
    Log("cannot mark " + runningPath_ + ": " + platform::SystemErrorText(failure));
  }
  return failure;
}

platform::ErrorCode FolderJournal::RemoveRunning(bool renew) {
  // A record this user may read but not write (another user's, its lock found free) goes by its
  // name, which the folder's write permission allows, and is made afresh as this user's.
  if (running_ == nullptr && (simulated_ || runningFailure_ == 0)) {
    return 0;
  }
  platform::StateFiles& files = platform::JournalFiles();
  platform::ErrorCode failure = files.RemoveFile(runningPath_);
  if (failure == platform::kNotFound) {
    failure = 0;
  }
  if (failure == 0) {
    failure = files.SyncFolder(platform::WithoutTrailingSeparator(folder_));
  }
  if (failure != 0) {
    Log("cannot remove " + runningPath_ + ": " + platform::SystemErrorText(failure));
    return failure;
  }
  runningSize_ = 0;
  claimSize_ = 0;
  runningTail_.reset();
  if (running_ != nullptr && lockless_) {
    LetGoOfRecord(runningPath_);
  }
  // Removed while it is held: a pass that opened it meanwhile finds it gone once it holds it,
  // and tries the file made next.
  running_.reset();
  if (renew) {
    OpenRunning();
  }
  return 0;
}

std::optional<PassRecord> FolderJournal::Load() {
  if (!reason_.empty()) {
    return std::nullopt;
  }
  std::string bytes;
  const platform::ErrorCode failure = platform::JournalFiles().ReadFile(recordPath_, bytes);
  if (failure == platform::kNotFound) {
    return std::nullopt;
  }
  std::string damage;
  std::optional<RecordTail> tail;
  auto record = failure != 0 ? std::nullopt : Decode(bytes, &damage, &tail);
  if (!record) {
    Damaged(recordPath_, failure != 0 ? platform::SystemErrorText(failure) : damage);
  }
  // Two folder paths with the same hash: the record is the other folder's.
  if (record->folder != identity_.resolvedPath) {
    return std::nullopt;
  }
  tail_ = tail;
  return record;
}

std::optional<PassRecord> FolderJournal::LoadMoved() {
  if (!reason_.empty()) {
    return std::nullopt;
  }
  platform::StateFiles& files = platform::JournalFiles();
  std::vector<std::pair<std::string, std::int64_t>> names;
  files.ListFiles(stateFolder_, names);
  // Newest first: when several records claim the folder, the last pass wins.
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [name, written] : names) {
    const std::string path = PathInFolder(stateFolder_, name);
    if (!EndsWith(name, kRecordEnding) || path == recordPath_) {
      continue;
    }
    std::string bytes;
    if (files.ReadFile(path, bytes) != 0) {
      continue;
    }
    std::optional<RecordTail> tail;
    auto record = Decode(bytes, nullptr, &tail);
    // ext4 gives a removed folder's inode to the next folder made: only the birth time tells
    // the folder of the record from one made since. Where inodes do not last they tell nothing.
    if (!record || record->device != identity_.device || record->inode != identity_.inode ||
        identity_.unstableInodes || record->unstableInodes || identity_.birth == 0 ||
        record->folderBirth != identity_.birth) {
      continue;
    }
    const std::string base = path.substr(0, path.size() - kRecordEnding.size());
    if (!simulated_) {
      platform::ErrorCode failure = 0;
      auto lock = files.TryLock(base + std::string(kLockEnding), failure);
      if (lock == nullptr && failure == platform::kWouldBlock) {
        throw EPassRefused(RunningRefusal(folder_));
      }
      if (lock != nullptr) {
        locks_.push_back(std::move(lock));
      }
    }
    recordPath_ = path;
    tail_ = tail;
    return record;
  }
  return std::nullopt;
}

void FolderJournal::Fail(const std::string& reason) {
  reason_ = reason;
  Log("cannot keep the journal of " + folder_ + ": " + reason);
}

bool FolderJournal::Store(const PassRecord& record) {
  if (!reason_.empty()) {
    return false;
  }
  RecordTail tail;
  return StoreBytes(Encode(record, owner_, tail), tail);
}

bool FolderJournal::Store(RunningRecord& record) {
  if (!reason_.empty()) {
    return false;
  }
  RecordTail tail;
  record.Framed(true, tail);
  return StoreBytes(std::string(record.Record()), tail);
}

bool FolderJournal::StoreBytes(const std::string& bytes, const RecordTail& tail) {
  platform::StateFiles& files = platform::JournalFiles();
  const std::string temporary = recordPath_.substr(0, recordPath_.size() - kRecordEnding.size()) +
                                std::string(kTemporaryEnding);
  platform::ErrorCode failure = files.WriteFile(temporary, bytes);
  if (failure == 0) {
    failure = files.SyncFile(temporary);
  }
  if (failure == 0) {
    failure = files.ReplaceFile(temporary, recordPath_);
  }
  if (failure == 0) {
    failure = files.SyncFolder(stateFolder_);
  }
  if (failure != 0) {
    files.RemoveFile(temporary);
    // An older stage must not be undone on its own.
    files.RemoveFile(recordPath_);
    files.SyncFolder(stateFolder_);
    Fail(platform::SystemErrorText(failure));
    return false;
  }
  tail_ = tail;
  if (!pruned_) {
    pruned_ = true;
    Prune();
  }
  return true;
}

platform::ErrorCode FolderJournal::Mark(bool finished) {
  if (!reason_.empty()) {
    return 0;
  }
  platform::StateFiles& files = platform::JournalFiles();
  const char mark = finished ? 'D' : 'U';
  std::string patch(1, mark);
  if (tail_) {
    patch += '\0';
    patch += SumText(RecordSum(tail_->version, mark, tail_->sum, tail_->length));
  }
  platform::ErrorCode failure = files.Patch(recordPath_, kFinishedMarkOffset, patch);
  if (failure == 0) {
    failure = files.SyncFolder(stateFolder_);
  }
  if (failure != 0) {
    Log("cannot mark " + recordPath_ + ": " + platform::SystemErrorText(failure));
  }
  return failure;
}

platform::ErrorCode FolderJournal::Remove() {
  if (!reason_.empty()) {
    return 0;
  }
  platform::StateFiles& files = platform::JournalFiles();
  platform::ErrorCode failure = files.RemoveFile(recordPath_);
  if (failure == platform::kNotFound) {
    failure = 0;
  }
  if (const platform::ErrorCode synced = files.SyncFolder(stateFolder_); failure == 0) {
    failure = synced;
  }
  if (failure != 0) {
    Log("cannot remove " + recordPath_ + ": " + platform::SystemErrorText(failure));
  }
  return failure;
}

void FolderJournal::Prune() {
  platform::StateFiles& files = platform::JournalFiles();
  std::vector<std::pair<std::string, std::int64_t>> names;
  files.ListFiles(stateFolder_, names);
  std::vector<std::pair<std::int64_t, std::string>> records;
  for (const auto& [name, written] : names) {
    if (EndsWith(name, kRecordEnding)) {
      records.emplace_back(written, name);
    }
  }
  if (records.size() <= kMaxRecords) {
    return;
  }
  std::sort(records.begin(), records.end());
  const std::string ours(platform::FileNamePart(recordPath_));
  std::size_t excess = records.size() - kMaxRecords;
  for (const auto& [written, name] : records) {
    if (excess == 0) {
      break;
    }
    if (name == ours) {
      continue;
    }
    // A record whose pass is running is left alone, and so is one whose pass never ended (or
    // that cannot be read): the next pass on its folder still needs it.
    const std::string base =
        PathInFolder(stateFolder_, name.substr(0, name.size() - kRecordEnding.size()));
    platform::ErrorCode failure = 0;
    const auto lock = files.TryLock(base + std::string(kLockEnding), failure);
    if (lock == nullptr && failure != platform::kNoLocks) {
      continue;
    }
    std::string bytes;
    if (files.ReadFile(base + std::string(kRecordEnding), bytes) != 0 ||
        bytes.size() <= kFinishedMarkOffset || bytes[kFinishedMarkOffset] != 'D') {
      continue;
    }
    files.RemoveFile(base + std::string(kRecordEnding));
    files.RemoveFile(base + std::string(kLockEnding));
    --excess;
  }
}

}  // namespace pn
