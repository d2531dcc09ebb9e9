// The PNG reader: the eXIf chunk (before or after the image data), else the Exif data that
// ImageMagick and exiv2 keep as hex in a "Raw profile type exif" (or "APP1") text chunk.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "metadata/capture_readers.h"

namespace pn::capture {
namespace {

// Exif data is at most 64 KiB in a JPEG; a text chunk holding it as hex is read up to this.
constexpr std::int64_t kMaxProfile = 4 * 1024 * 1024;
constexpr std::int64_t kMaxChunks = 1 << 20;

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// A zlib stream inflated up to limit bytes; nothing when it is damaged.
std::optional<std::string> Inflate(std::string_view packed, std::int64_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return std::nullopt;
  }
  std::string out;
  std::string piece(64 * 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  while (status == Z_OK && static_cast<std::int64_t>(out.size()) < limit) {
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_out = static_cast<uInt>(piece.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      break;
    }
    out.append(piece.data(), piece.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END && static_cast<std::int64_t>(out.size()) < limit) {
    return std::nullopt;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// "\nexif\n    1234\n4578696600..." : a name line, the byte count, then the bytes in hex
// (line breaks anywhere).
std::optional<std::string> ProfileBytes(std::string_view text) {
  std::size_t at = text.find_first_not_of("\n\r ");
  at = at == std::string_view::npos ? at : text.find('\n', at);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  at = text.find_first_not_of("\n\r ", at);
  std::int64_t count = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    count = count * 10 + (text[at++] - '0');
    if (count > kMaxProfile) {
      return std::nullopt;
    }
  }
  std::string bytes;
  int high = -1;
  for (; at < text.size() && static_cast<std::int64_t>(bytes.size()) < count; ++at) {
    const int value = HexValue(text[at]);
    if (value < 0) {
      if (text[at] == '\n' || text[at] == '\r' || text[at] == ' ') {
        continue;
      }
      return std::nullopt;
    }
    if (high < 0) {
      high = value;
    } else {
      bytes += static_cast<char>(high * 16 + value);
      high = -1;
    }
  }
  return bytes;
}

// The text of a tEXt, zTXt or iTXt chunk whose keyword names Exif data; nothing for others.
std::optional<std::string> ProfileText(const std::string& type, std::string_view chunk) {
  const std::size_t nul = chunk.find('\0');
  if (nul == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view keyword = chunk.substr(0, nul);
  if (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1") {
    return std::nullopt;
  }
  std::string_view rest = chunk.substr(nul + 1);
  if (type == "tEXt") {
    return std::string(rest);
  }
  if (type == "zTXt") {
    return rest.empty() ? std::nullopt : Inflate(rest.substr(1), 2 * kMaxProfile + 1024);
  }
  // iTXt: compression flag and method, then a language tag and a translated keyword.
  if (rest.size() < 2) {
    return std::nullopt;
  }
  const bool compressed = rest[0] != 0;
  rest.remove_prefix(2);
  for (int skip = 0; skip < 2; ++skip) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(end + 1);
  }
  return compressed ? Inflate(rest, 2 * kMaxProfile + 1024) : std::string(rest);
}

// Exif data as PNG writers store it: a bare TIFF stream, or one behind "Exif\0\0".
bool DatesOfExif(TByteSource& source, std::int64_t at, std::int64_t length, TExifDates& dates) {
  std::string start;
  if (length >= 6 && source.Read(at, 6, start) && std::memcmp(start.data(), "Exif\0\0", 6) == 0) {
    at += 6;
    length -= 6;
  }
  return ReadTiffDates(source, at, length, dates);
}

// Chunk headers are walked one by one through the image data of a file up to this size; past
// it, the eXIf that some writers put behind the image data is looked for in the file's tail
// instead, so a large picture costs no more reading than a small one.
constexpr std::int64_t kWalkWholeBelow = 4 * 1024 * 1024;
constexpr std::int64_t kTail = 256 * 1024;

// The last eXIf chunk in the tail of the file whose CRC holds: a chunk found by its name alone
// could be a coincidence in compressed pixels; with its CRC it is the writer's. The writer's
// chunk is the last name in the file, checked first; the CRCs checked in all come to at most the
// tail's size, so a tail of overlapping names costs no more than one pass over it.
std::optional<TCaptureTime> ExifInTail(TByteSource& source) {
  const std::int64_t start = std::max<std::int64_t>(0, source.Size() - kTail);
  std::string tail;
  if (!source.Read(start, source.Size() - start, tail)) {
    return std::nullopt;
  }
  std::int64_t crcBytesLeft = kTail;
  for (std::size_t at = tail.rfind("eXIf"); at != std::string::npos && at >= 4;
       at = tail.rfind("eXIf", at - 1)) {
    const std::int64_t length = Be32(tail, at - 4);
    if (!Inside(static_cast<std::int64_t>(at), length + 8,
                static_cast<std::int64_t>(tail.size())) ||
        length + 4 > crcBytesLeft) {
      continue;
    }
    crcBytesLeft -= length + 4;
    source.Count(TWork::CrcByte, length + 4);
    const auto body = static_cast<std::size_t>(length + 4);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(tail.data() + at), static_cast<uInt>(body));
    if (crc != Be32(tail, at + body)) {
      continue;
    }
    TMemoryBytes memory(std::string_view(tail).substr(at + 4, static_cast<std::size_t>(length)));
    TExifDates dates;
    DatesOfExif(memory, 0, memory.Size(), dates);
    return CaptureTimeOf(dates);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TCaptureTime> ReadPng(TByteSource& file) {
  // A file of many small chunks is a long walk of 8-byte headers: read it in pieces.
  TPieceBytes source(file, 0, file.Size());
  std::optional<TCaptureTime> fromText;
  std::int64_t at = 8;
  std::string header;
  for (std::int64_t chunk = 0;
       chunk < kMaxChunks && Inside(at, 12, source.Size()) && source.Read(at, 8, header); ++chunk) {
    const std::int64_t length = Be32(header, 0);
    const std::string type = header.substr(4, 4);
    if (!Inside(at + 8, length + 4, source.Size()) || type == "IEND") {
      break;
    }
    if (type == "IDAT" && source.Size() >= kWalkWholeBelow) {
      if (auto found = ExifInTail(source)) {
        return found;
      }
      break;
    }
    if (type == "eXIf") {
      TExifDates dates;
      DatesOfExif(source, at + 8, length, dates);
      if (auto found = CaptureTimeOf(dates)) {
        return found;
      }
    } else if (!fromText && (type == "tEXt" || type == "zTXt" || type == "iTXt") &&
               length <= 2 * kMaxProfile) {
      std::string keyword;
      const std::int64_t peek = std::min<std::int64_t>(length, 22);
      std::string data;
      if (source.Read(at + 8, peek, keyword) && keyword.rfind("Raw profile type ", 0) == 0 &&
          source.Read(at + 8, length, data)) {
        if (const auto text = ProfileText(type, data)) {
          if (const auto bytes = ProfileBytes(*text)) {
            TMemoryBytes memory(*bytes);
            TExifDates dates;
            DatesOfExif(memory, 0, memory.Size(), dates);
            fromText = CaptureTimeOf(dates);
          }
        }
      }
    }
    at += 12 + length;
  }
  return fromText;
}

}  // namespace pn::capture
