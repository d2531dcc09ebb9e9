// The readers of the box-structured formats: HEIF and AVIF (an Exif item of the meta box), CR3
// and Canon's videos (Canon's uuid box in moov), and QuickTime/MP4 videos (Apple's creation date
// key, else the movie header's creation time). Only box headers and the few boxes on the way to
// a date are read: mdat, trak and the rest are stepped over by their sizes.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "metadata/capture_readers.h"
#include "platform/clock.h"

namespace pn::capture {
namespace {

// A file holds a few dozen boxes at each level; a crafted one must not cost a long walk.
constexpr int kMaxChildren = 4096;
constexpr std::int64_t kMaxItems = 4096;
// Writers split an item over a few extents at most; libheif refuses more than 32.
constexpr std::uint64_t kMaxItemExtents = 32;
// An Exif item split over extents is put together in memory up to this size.
constexpr std::int64_t kMaxItemBytes = 4 * 1024 * 1024;
// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr std::int64_t kMovieEpoch = 2082844800;
// 9999-12-31 23:59:59 UTC in seconds since 1970: no later time is a date.
constexpr std::int64_t kLastSecond = 253402300799;

constexpr std::array<unsigned char, 16> kCanonUuid = {
    0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

std::uint64_t BigEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

struct Box {
  std::string type;
  std::int64_t start = 0;
  std::int64_t body = 0;  // the first byte after the header (and a uuid box's user type)
  std::int64_t end = 0;
  std::string userType;
};

// The children of [from, to), read one header at a time.
class Children {
 public:
  Children(TByteSource& source, std::int64_t from, std::int64_t to)
      : source_(source), next_(from), end_(to) {}

  // The next child; false at the end of the parent or at a header that does not fit in it.
  bool Next(Box& box) {
    std::string header;
    if (++count_ > kMaxChildren || !Inside(next_, 8, end_) || !source_.Read(next_, 8, header)) {
      return false;
    }
    box.start = next_;
    box.type = header.substr(4, 4);
    std::int64_t headerSize = 8;
    std::uint64_t size = BigEndian(header, 0, 4);
    if (size == 1) {  // a 64-bit size follows the type
      if (!Inside(next_ + 8, 8, end_) || !source_.Read(next_ + 8, 8, header)) {
        return false;
      }
      size = BigEndian(header, 0, 8);
      headerSize = 16;
    } else if (size == 0) {  // the box runs to the end of its parent
      size = static_cast<std::uint64_t>(end_ - next_);
    }
    if (size < static_cast<std::uint64_t>(headerSize) ||
        size > static_cast<std::uint64_t>(end_ - next_)) {
      return false;
    }
    box.end = next_ + static_cast<std::int64_t>(size);
    box.body = next_ + headerSize;
    box.userType.clear();
    if (box.type == "uuid") {
      if (!Inside(box.body, 16, box.end) || !source_.Read(box.body, 16, box.userType)) {
        return false;
      }
      box.body += 16;
    }
    next_ = box.end;
    return true;
  }

 private:
  TByteSource& source_;
  std::int64_t next_;
  std::int64_t end_;
  int count_ = 0;
};

// A big-endian number of size bytes (0, 2, 4 or 8: 0 reads as 0) at at, inside end.
bool ReadNumber(TByteSource& source, std::int64_t& at, std::int64_t end, std::size_t size,
                std::uint64_t& value) {
  std::string bytes;
  if (size == 0) {
    value = 0;
    return true;
  }
  if (!Inside(at, static_cast<std::int64_t>(size), end) ||
      !source.Read(at, static_cast<std::int64_t>(size), bytes)) {
    return false;
  }
  value = BigEndian(bytes, 0, size);
  at += static_cast<std::int64_t>(size);
  return true;
}

struct Extent {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// The Exif item of a HEIF file's meta box: where its bytes lie.
class HeifMeta {
 public:
  HeifMeta(TByteSource& source, const Box& meta) : source_(source), meta_(meta) {}

  std::optional<TCaptureTime> Read() {
    // meta is a full box: version and flags come first.
    Children children(source_, meta_.body + 4, meta_.end);
    Box box;
    Box iloc;
    bool haveIloc = false;
    while (children.Next(box)) {
      if (box.type == "pitm") {
        ReadPrimary(box);
      } else if (box.type == "iinf") {
        ReadItemInfos(box);
      } else if (box.type == "iref") {
        references_ = box;
        haveReferences_ = true;
      } else if (box.type == "iloc") {
        iloc = box;
        haveIloc = true;
      } else if (box.type == "idat") {
        idat_ = box;
        haveIdat_ = true;
      }
    }
    if (exifItems_.empty() || !haveIloc) {
      return std::nullopt;
    }
    const std::uint64_t item = ChosenItem();
    std::vector<Extent> extents;
    if (!Locate(iloc, item, extents)) {
      return std::nullopt;
    }
    return DatesOfItem(extents);
  }

 private:
  void ReadPrimary(const Box& box) {
    std::int64_t at = box.body;
    std::uint64_t version = 0;
    std::uint64_t flags = 0;
    if (ReadNumber(source_, at, box.end, 1, version) &&
        ReadNumber(source_, at, box.end, 3, flags)) {
      ReadNumber(source_, at, box.end, version == 0 ? 2 : 4, primary_);
    }
  }

  void ReadItemInfos(const Box& box) {
    std::int64_t at = box.body;
    std::uint64_t version = 0;
    std::uint64_t flags = 0;
    std::uint64_t count = 0;
    if (!ReadNumber(source_, at, box.end, 1, version) ||
        !ReadNumber(source_, at, box.end, 3, flags) ||
        !ReadNumber(source_, at, box.end, version == 0 ? 2 : 4, count)) {
      return;
    }
    Children entries(source_, at, box.end);
    Box entry;
    for (std::uint64_t i = 0; i < count && entries.Next(entry); ++i) {
      std::int64_t p = entry.body;
      std::uint64_t entryVersion = 0;
      std::uint64_t id = 0;
      std::uint64_t protection = 0;
      std::string type;
      // Item types appear in versions 2 and 3 of the entry.
      if (entry.type != "infe" || !ReadNumber(source_, p, entry.end, 1, entryVersion) ||
          entryVersion < 2 || !ReadNumber(source_, p, entry.end, 3, flags) ||
          !ReadNumber(source_, p, entry.end, entryVersion == 2 ? 2 : 4, id) ||
          !ReadNumber(source_, p, entry.end, 2, protection) || !Inside(p, 4, entry.end) ||
          !source_.Read(p, 4, type)) {
        continue;
      }
      if (type == "Exif" && static_cast<std::int64_t>(exifItems_.size()) < kMaxItems) {
        exifItems_.push_back(id);
      }
    }
  }

  // The Exif item that describes the primary picture, else the first one.
  std::uint64_t ChosenItem() {
    if (!haveReferences_) {
      return exifItems_.front();
    }
    std::int64_t at = references_.body;
    std::uint64_t version = 0;
    std::uint64_t flags = 0;
    if (!ReadNumber(source_, at, references_.end, 1, version) ||
        !ReadNumber(source_, at, references_.end, 3, flags)) {
      return exifItems_.front();
    }
    const std::size_t idSize = version == 0 ? 2 : 4;
    Children references(source_, at, references_.end);
    Box reference;
    while (references.Next(reference)) {
      std::int64_t p = reference.body;
      std::uint64_t from = 0;
      std::uint64_t count = 0;
      if (reference.type != "cdsc" || !ReadNumber(source_, p, reference.end, idSize, from) ||
          !ReadNumber(source_, p, reference.end, 2, count) ||
          std::find(exifItems_.begin(), exifItems_.end(), from) == exifItems_.end()) {
        continue;
      }
      for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t to = 0;
        if (!ReadNumber(source_, p, reference.end, idSize, to)) {
          break;
        }
        if (to == primary_) {
          return from;
        }
      }
    }
    return exifItems_.front();
  }

  // The extents of item, as offsets in the file.
  bool Locate(const Box& iloc, std::uint64_t item, std::vector<Extent>& extents) {
    std::int64_t at = iloc.body;
    std::uint64_t version = 0;
    std::uint64_t flags = 0;
    std::uint64_t sizes = 0;
    std::uint64_t moreSizes = 0;
    std::uint64_t count = 0;
    if (!ReadNumber(source_, at, iloc.end, 1, version) || version > 2 ||
        !ReadNumber(source_, at, iloc.end, 3, flags) ||
        !ReadNumber(source_, at, iloc.end, 1, sizes) ||
        !ReadNumber(source_, at, iloc.end, 1, moreSizes) ||
        !ReadNumber(source_, at, iloc.end, version < 2 ? 2 : 4, count)) {
      return false;
    }
    const std::size_t offsetSize = sizes >> 4;
    const std::size_t lengthSize = sizes & 15;
    const std::size_t baseSize = moreSizes >> 4;
    const std::size_t indexSize = version == 0 ? 0 : (moreSizes & 15);
    for (const std::size_t size : {offsetSize, lengthSize, baseSize, indexSize}) {
      if (size != 0 && size != 4 && size != 8) {
        return false;
      }
    }
    for (std::uint64_t i = 0; i < count && i < static_cast<std::uint64_t>(kMaxItems); ++i) {
      std::uint64_t id = 0;
      std::uint64_t method = 0;
      std::uint64_t reference = 0;
      std::uint64_t base = 0;
      std::uint64_t extentCount = 0;
      if (!ReadNumber(source_, at, iloc.end, version < 2 ? 2 : 4, id) ||
          (version > 0 && !ReadNumber(source_, at, iloc.end, 2, method)) ||
          !ReadNumber(source_, at, iloc.end, 2, reference) ||
          !ReadNumber(source_, at, iloc.end, baseSize, base) ||
          !ReadNumber(source_, at, iloc.end, 2, extentCount)) {
        return false;
      }
      method &= 15;
      if (id != item) {
        // Another item's extents are stepped over in one go: with fields 0 bytes wide they take
        // no room, and walking them one by one would cost work the box's size does not bound.
        const auto skip =
            static_cast<std::int64_t>(extentCount * (indexSize + offsetSize + lengthSize));
        if (!Inside(at, skip, iloc.end)) {
          return false;
        }
        at += skip;
        continue;
      }
      // Offsets count in the file (method 0) or in the idat box (method 1); an item built from
      // other items (method 2) is not followed.
      if (extentCount > kMaxItemExtents || method > 1 || reference != 0 ||
          (method == 1 && !haveIdat_)) {
        return false;
      }
      for (std::uint64_t e = 0; e < extentCount; ++e) {
        std::uint64_t index = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        if (!ReadNumber(source_, at, iloc.end, indexSize, index) ||
            !ReadNumber(source_, at, iloc.end, offsetSize, offset) ||
            !ReadNumber(source_, at, iloc.end, lengthSize, length)) {
          return false;
        }
        source_.Count(TWork::Extent, 1);
        const std::int64_t areaStart = method == 0 ? 0 : idat_.body;
        const std::int64_t areaEnd = method == 0 ? source_.Size() : idat_.end;
        const std::int64_t areaSize = areaEnd - areaStart;
        const std::uint64_t limit = static_cast<std::uint64_t>(areaSize);
        if (base > limit || offset > limit - base) {
          return false;
        }
        const auto inArea = static_cast<std::int64_t>(base + offset);
        // A length of 0 is the rest of the area.
        const std::int64_t size =
            length == 0 ? areaSize - inArea : static_cast<std::int64_t>(std::min(length, limit));
        if (!Inside(inArea, size, areaSize)) {
          return false;
        }
        extents.push_back({areaStart + inArea, size});
      }
      return !extents.empty();
    }
    return false;
  }

  std::optional<TCaptureTime> DatesOfItem(const std::vector<Extent>& extents) {
    if (extents.size() == 1) {
      return DatesOfExif(source_, extents[0].offset, extents[0].length);
    }
    std::string joined;
    for (const Extent& extent : extents) {
      std::string piece;
      if (extent.length > kMaxItemBytes - static_cast<std::int64_t>(joined.size()) ||
          !source_.Read(extent.offset, extent.length, piece)) {
        return std::nullopt;
      }
      joined += piece;
    }
    TMemoryBytes memory(joined);
    return DatesOfExif(memory, 0, memory.Size());
  }

  // An Exif item starts with the big-endian offset from its fifth byte to the TIFF header
  // (6, past "Exif\0\0"); some writers put the TIFF header or "Exif\0\0" first instead.
  static std::optional<TCaptureTime> DatesOfExif(TByteSource& source, std::int64_t at,
                                                 std::int64_t length) {
    std::string start;
    if (length < 8 || !source.Read(at, 8, start)) {
      return std::nullopt;
    }
    std::int64_t tiff = 0;
    if (start.compare(0, 4, "II*\0", 4) == 0 || start.compare(0, 4, "MM\0*", 4) == 0) {
      tiff = 0;
    } else if (start.compare(0, 6, "Exif\0\0", 6) == 0) {
      tiff = 6;
    } else {
      const std::uint64_t skip = BigEndian(start, 0, 4);
      if (skip > static_cast<std::uint64_t>(length - 4)) {
        return std::nullopt;
      }
      tiff = 4 + static_cast<std::int64_t>(skip);
    }
    TExifDates dates;
    if (!ReadTiffDates(source, at + tiff, length - tiff, dates)) {
      return std::nullopt;
    }
    return CaptureTimeOf(dates);
  }

  TByteSource& source_;
  const Box& meta_;
  std::uint64_t primary_ = 0;
  std::vector<std::uint64_t> exifItems_;
  Box references_;
  bool haveReferences_ = false;
  Box idat_;
  bool haveIdat_ = false;
};

// Canon's uuid box: CMT1 holds IFD0 (DateTime), CMT2 the Exif IFD, each with its own header.
std::optional<TCaptureTime> ReadCanonBox(TByteSource& source, const Box& canon) {
  Children children(source, canon.body, canon.end);
  Box box;
  TExifDates dates;
  while (children.Next(box)) {
    if (box.type == "CMT1" || box.type == "CMT2") {
      ReadTiffDates(source, box.body, box.end - box.body, dates);
    }
  }
  return CaptureTimeOf(dates);
}

// "2019-05-04T10:30:00+0200" as Apple writes it: the wall-clock time as written, the offset
// shown beside it.
std::optional<TCaptureTime> AppleDate(std::string_view text) {
  auto when = ParseExifDate(text);
  if (!when) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    std::size_t digits = ++at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      ++digits;
    }
    when->millisecond = SubSecondMilliseconds(text.substr(at, digits - at));
    at = digits;
  }
  std::string_view zone = text.substr(at);
  std::string offset;
  if (zone == "Z") {
    offset = "+00:00";
  } else if (zone.size() == 5) {
    offset = OffsetText(std::string(zone.substr(0, 3)) + ":" + std::string(zone.substr(3)));
  } else {
    offset = OffsetText(zone);
  }
  return TCaptureTime{*when, "com.apple.quicktime.creationdate", offset};
}

// Apple's creation date in a movie's meta box: the index of the key in keys, its value in ilst.
std::optional<TCaptureTime> ReadAppleKeys(TByteSource& file, const Box& meta) {
  // Its boxes are small and many: the meta box is read in pieces, not box by box.
  TPieceBytes source(file, meta.start, meta.end);
  // QuickTime's meta box has no version and flags; the ISO one has. The first child tells.
  std::string peek;
  std::int64_t body = meta.body;
  if (Inside(body, 8, meta.end) && source.Read(body, 8, peek) && BigEndian(peek, 0, 4) == 0) {
    body += 4;
  }
  Children children(source, body, meta.end);
  Box box;
  std::uint64_t index = 0;
  std::vector<Box> lists;
  while (children.Next(box)) {
    if (box.type == "keys" && index == 0) {
      std::int64_t at = box.body + 4;
      std::uint64_t count = 0;
      if (!ReadNumber(source, at, box.end, 4, count)) {
        continue;
      }
      for (std::uint64_t i = 1; i <= count && i <= static_cast<std::uint64_t>(kMaxItems); ++i) {
        std::uint64_t size = 0;
        std::int64_t p = at;
        if (!ReadNumber(source, p, box.end, 4, size) || size < 8 ||
            !Inside(at, static_cast<std::int64_t>(size), box.end)) {
          break;
        }
        std::string name;
        constexpr std::string_view kKey = "com.apple.quicktime.creationdate";
        if (size == 8 + kKey.size() &&
            source.Read(at + 8, static_cast<std::int64_t>(kKey.size()), name) && name == kKey) {
          index = i;
          break;
        }
        at += static_cast<std::int64_t>(size);
      }
    } else if (box.type == "ilst" && lists.size() < 4) {
      lists.push_back(box);
    }
  }
  if (index == 0) {
    return std::nullopt;
  }
  for (const Box& list : lists) {
    Children items(source, list.body, list.end);
    Box item;
    while (items.Next(item)) {
      std::string type = item.type;
      if (BigEndian(type, 0, 4) != index) {
        continue;
      }
      Children values(source, item.body, item.end);
      Box data;
      while (values.Next(data)) {
        std::string text;
        // data: a type indicator and a locale, then the value.
        const std::int64_t size = std::min<std::int64_t>(data.end - data.body - 8, 64);
        if (data.type == "data" && size > 0 && source.Read(data.body + 8, size, text)) {
          return AppleDate(text.substr(0, text.find('\0')));
        }
      }
      // A list holds one item per key: the values of another under the same index are not
      // walked, so a list of such items costs one walk, not one per item.
      break;
    }
  }
  return std::nullopt;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
platform::LocalDateTime CivilFromUnix(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year),
          static_cast<int>(month),
          static_cast<int>(day),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60),
          0};
}

// The movie header's creation time: seconds since 1904 in UTC. Some cameras count from 1970
// instead; any time before 1970 is read so.
std::optional<TCaptureTime> ReadMovieHeader(TByteSource& source, const Box& mvhd,
                                            TVideoClock clock) {
  std::int64_t at = mvhd.body;
  std::uint64_t version = 0;
  std::uint64_t flags = 0;
  std::uint64_t created = 0;
  if (!ReadNumber(source, at, mvhd.end, 1, version) ||
      !ReadNumber(source, at, mvhd.end, 3, flags) ||
      !ReadNumber(source, at, mvhd.end, version == 1 ? 8 : 4, created) || created == 0 ||
      created > static_cast<std::uint64_t>(kLastSecond + kMovieEpoch)) {
    return std::nullopt;
  }
  auto seconds = static_cast<std::int64_t>(created);
  if (seconds >= kMovieEpoch) {
    seconds -= kMovieEpoch;
  }
  std::optional<platform::LocalDateTime> when;
  if (clock == TVideoClock::Local) {
    when = CivilFromUnix(seconds);
  } else {
    when = platform::LocalTimeAt(seconds);
  }
  if (!when || when->year < 1 || when->year > 9999) {
    return std::nullopt;
  }
  return TCaptureTime{*when, "mvhd", {}};
}

// The first child of parent of the given type.
std::optional<Box> ChildOf(TByteSource& source, const Box& parent, std::string_view type) {
  Children children(source, parent.body, parent.end);
  Box box;
  while (children.Next(box)) {
    if (box.type == type) {
      return box;
    }
  }
  return std::nullopt;
}

std::optional<TCaptureTime> ReadMovie(TByteSource& source, const Box& moov, TVideoClock clock) {
  Children children(source, moov.body, moov.end);
  Box box;
  std::optional<Box> canon;
  std::optional<Box> meta;
  std::optional<Box> udta;
  std::optional<Box> mvhd;
  while (children.Next(box)) {
    if (box.type == "uuid" && !canon &&
        std::memcmp(box.userType.data(), kCanonUuid.data(), kCanonUuid.size()) == 0) {
      canon = box;
    } else if (box.type == "meta" && !meta) {
      meta = box;
    } else if (box.type == "udta" && !udta) {
      udta = box;
    } else if (box.type == "mvhd" && !mvhd) {
      mvhd = box;
    }
  }
  if (canon) {
    if (auto found = ReadCanonBox(source, *canon)) {
      return found;
    }
  }
  // Apple's devices keep the keys in moov/meta; ffmpeg (asked to keep such tags) and programs
  // that edit the file keep them in moov/udta/meta.
  if (meta) {
    if (auto found = ReadAppleKeys(source, *meta)) {
      return found;
    }
  }
  if (udta) {
    if (const auto keys = ChildOf(source, *udta, "meta")) {
      if (auto found = ReadAppleKeys(source, *keys)) {
        return found;
      }
    }
  }
  if (mvhd) {
    return ReadMovieHeader(source, *mvhd, clock);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TCaptureTime> ReadBoxes(TByteSource& source, TVideoClock clock) {
  Children top(source, 0, source.Size());
  Box box;
  std::optional<Box> meta;
  std::optional<Box> moov;
  while (top.Next(box)) {
    if (box.type == "meta" && !meta) {
      meta = box;
    } else if (box.type == "moov" && !moov) {
      moov = box;
    }
  }
  if (meta) {
    // The item boxes hold many small fields: the meta box is read in pieces, not field by field.
    TPieceBytes pieces(source, meta->start, meta->end);
    if (auto found = HeifMeta(pieces, *meta).Read()) {
      return found;
    }
  }
  if (moov) {
    return ReadMovie(source, *moov, clock);
  }
  return std::nullopt;
}

}  // namespace pn::capture
