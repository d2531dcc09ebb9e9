#include "metadata/picture_cache.h"

#include <optional>
#include <string_view>

#include "metadata/exif.h"
#include "platform/paths.h"
#include "support/debug_log.h"
#include "support/process_state.h"
#include "support/strings.h"

namespace pn {
namespace {

constexpr std::string_view kCameraLabel = "Make (Model):";

PictureInfoList& Cache() {
  std::optional<PictureInfoList>& cache = State().PictureInfoCache;
  if (!cache) {
    cache.emplace();
  }
  return *cache;
}

// Loads path for its summary alone (a pass never shows the tag list). What LoadFile returns.
bool LoadForSummary(TimgData& reader, const std::string& path) {
  reader.ReadEveryTag = false;
  return reader.LoadFile(path);
}

// text with every CR LF flattened to a TAB, appended to out.
void AppendFlattened(std::string& out, std::string_view text) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t pair = text.find("\r\n", from);
    if (pair == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, pair - from));
    out += '\t';
    from = pair + 2;
  }
}

// How many bytes of fields the flattened text takes when fields begins with it; npos when not.
std::size_t FlattenedPrefix(std::string_view fields, std::string_view text) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++at) {
    const bool pair = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (at >= fields.size() || fields[at] != (pair ? '\t' : text[i])) {
      return std::string_view::npos;
    }
    i += pair ? 1 : 0;
  }
  return at;
}

std::string CacheLine(const std::string& path, const std::string& summary) {
  std::string line;
  line.reserve(path.size() + 1 + summary.size());
  line.append(path);
  line += '\t';
  AppendFlattened(line, summary);
  return line;
}

void AppendCacheLine(const std::string& path, const std::string& line) {
  // Every line begins with its path.
  Cache().Add(line, path.size());
}

std::string_view LabelOf(const std::string& fieldName) {
  if (fieldName == "Camera") {
    return kCameraLabel;
  }
  if (fieldName == "Date") {
    return "Photo Date:";
  }
  if (fieldName == "Dimensions") {
    return "Dimensions:";
  }
  return {};
}

enum class Lookup { kValue, kNoLabel, kEmpty };

// The fields of the first line of path: what follows the path, its TAB and, when they are
// there, "File Name: " and the flattened file name; nothing when path has no line. A folder or a
// file may be named like a label, and a name may hold a TAB or a CR LF (which the flattening
// turned into a TAB): a label counts only after the name.
std::optional<std::string_view> FieldsOf(const std::string& path) {
  const PictureInfoList& cache = Cache();
  const std::size_t first = cache.FirstLineOf(path);
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view fields = cache[first].substr(path.size() + 1);
  constexpr std::string_view kNameLabel = "File Name: ";
  if (fields.substr(0, kNameLabel.size()) == kNameLabel) {
    const std::size_t name =
        FlattenedPrefix(fields.substr(kNameLabel.size()), platform::FileNamePart(path));
    if (name != std::string_view::npos) {
      fields.remove_prefix(kNameLabel.size() + name);
    }
  }
  return fields;
}

// The value of label in fields: the text after the label up to the next TAB, trimmed. The label
// counts only at the start of a summary line, that is right after a TAB.
Lookup ValueIn(std::string_view fields, std::string_view label, std::string& value) {
  std::size_t at = std::string_view::npos;
  for (std::size_t from = 0; !label.empty();) {
    const std::size_t tab = fields.find('\t', from);
    if (tab == std::string_view::npos) {
      break;
    }
    if (fields.substr(tab + 1, label.size()) == label) {
      at = tab;
      break;
    }
    from = tab + 1;
  }
  if (at == std::string_view::npos) {
    return Lookup::kNoLabel;
  }
  const std::string_view rest = fields.substr(at + 1 + label.size());
  const auto tab = rest.find('\t');
  value = tab == std::string_view::npos ? std::string() : TrimText(rest.substr(0, tab));
  return value.empty() ? Lookup::kEmpty : Lookup::kValue;
}

// The field's value in the first line of path.
Lookup LookInCache(const std::string& path, std::string_view label, std::string& value) {
  const std::optional<std::string_view> fields = FieldsOf(path);
  return fields ? ValueIn(*fields, label, value) : Lookup::kEmpty;
}

}  // namespace

std::string PicSummaryOf(const TimgData& reader, bool loadedOk) {
  if (!loadedOk || !reader.ExifSectionFound() || !reader.Exif) {
    return {};
  }
  std::string summary = reader.Exif->SummaryText();
  const std::string comment = TrimText(reader.CommentText());
  if (!comment.empty()) {
    // The first word of a comment is left out.
    summary += "\r\nComments: " + WordsFrom(comment, 2);
  }
  return summary;
}

std::string GetPicSummary(const std::string& path) {
  TimgData reader(255);
  const bool ok = LoadForSummary(reader, path);
  return PicSummaryOf(reader, ok);
}

std::string LookupPicInfo(const std::string& path, const std::string& fieldName) {
  const std::string_view label = LabelOf(fieldName);
  std::string value;
  for (int pass = 0; pass < 2; ++pass) {
    switch (LookInCache(path, label, value)) {
      case Lookup::kValue:
        return value;
      case Lookup::kNoLabel:
        return {};
      case Lookup::kEmpty:
        AppendCacheLine(path, CacheLine(path, GetPicSummary(path)));
        break;
    }
  }
  return {};
}

namespace {

// The camera line of a summary: the label counts at the start of a line only, since the file's
// name may hold it. "" when the summary has none.
std::string CameraInSummary(std::string_view summary) {
  const std::string startOfLine = "\r\n" + std::string(kCameraLabel);
  const auto at = summary.find(startOfLine);
  if (at == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = summary.substr(at + startOfLine.size());
  return TrimText(rest.substr(0, rest.find("\r\n")));
}

// The camera line of what reader loaded (ok: what LoadFile returned); "" without EXIF data.
std::string CameraOf(const TimgData& reader, bool ok) {
  return ok && reader.ExifSectionFound() && reader.Exif
             ? CameraInSummary(reader.Exif->SummaryText())
             : std::string();
}

// The value of field in the first cache line of path, or "".
std::string CachedValue(const std::string& path, const std::string& fieldName) {
  std::string value;
  return LookInCache(path, LabelOf(fieldName), value) == Lookup::kValue ? value : std::string();
}

}  // namespace

std::string GetPicCamera(const std::string& path) {
  std::string camera = LookupPicInfo(path, "Camera");
  if (!camera.empty()) {
    return camera;
  }
  TimgData reader(255);
  const bool ok = LoadForSummary(reader, path);
  return CameraOf(reader, ok);
}

std::string GetPicData(const std::string& path) {
  // The picture is read once. A value its first cache line lacks is not read again: the file
  // would give what this read found.
  TimgData reader(255);
  const bool ok = LoadForSummary(reader, path);
  std::string line = CacheLine(path, PicSummaryOf(reader, ok));
  if (State().DebugLogEnabled) {
    DebugLog("GetPicData: info=", line);
  }
  AppendCacheLine(path, line);
  std::string camera;
  std::string date;
  std::string dimensions;
  // The three fields of the path's first line, found in one look; when one of them has no
  // value, each is looked up on its own.
  const std::optional<std::string_view> fields = FieldsOf(path);
  if (!fields || ValueIn(*fields, LabelOf("Camera"), camera) != Lookup::kValue ||
      ValueIn(*fields, LabelOf("Date"), date) != Lookup::kValue ||
      ValueIn(*fields, LabelOf("Dimensions"), dimensions) != Lookup::kValue) {
    camera = CachedValue(path, "Camera");
    if (camera.empty()) {
      camera = CameraOf(reader, ok);
    }
    if (camera.empty()) {
      return "-";
    }
    date = CachedValue(path, "Date");
    dimensions = CachedValue(path, "Dimensions");
  }
  const std::string result = date + " " + dimensions + " " + camera;
  if (State().DebugLogEnabled) {
    DebugLog("GetPicData: ", result);
  }
  return result;
}

}  // namespace pn
