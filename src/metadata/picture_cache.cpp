#include "metadata/picture_cache.h"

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

std::string CacheLine(const std::string& path, const std::string& summary) {
  return path + "\t" + ReplaceAll(summary, "\t", "\r\n");
}

void AppendCacheLine(const std::string& path, std::string line) {
  PictureInfoList& cache = Cache();
  cache.FirstLineOf.try_emplace(path, cache.Lines.size());
  cache.Lines.push_back(std::move(line));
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

// The field's value in the first line of path: the text after the label up to the next TAB,
// trimmed. The label counts only at the start of a summary line, that is right after a TAB, and
// only after the path and the "File Name: " line, since a folder or a file may be named like a
// label, and a name may hold a TAB or a CR LF (which the flattening turned into a TAB).
Lookup LookInCache(const std::string& path, std::string_view label, std::string& value) {
  PictureInfoList& cache = Cache();
  const auto first = cache.FirstLineOf.find(path);
  if (first == cache.FirstLineOf.end()) {
    return Lookup::kEmpty;
  }
  const std::string_view line = cache.Lines[first->second];
  std::string_view fields = line.substr(path.size() + 1);
  const std::string nameField =
      ReplaceAll("File Name: " + std::string(platform::FileNamePart(path)), "\t", "\r\n");
  if (fields.substr(0, nameField.size()) == nameField) {
    fields.remove_prefix(nameField.size());
  }
  const std::string startOfLine = "\t" + std::string(label);
  const auto at = label.empty() ? std::string_view::npos : fields.find(startOfLine);
  if (at == std::string_view::npos) {
    return Lookup::kNoLabel;
  }
  const std::string_view rest = fields.substr(at + startOfLine.size());
  const auto tab = rest.find('\t');
  value = tab == std::string_view::npos ? std::string() : TrimText(rest.substr(0, tab));
  return value.empty() ? Lookup::kEmpty : Lookup::kValue;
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
  reader.DisplayEveryTag = false;
  const bool ok = reader.LoadFile(path);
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

std::string GetPicCamera(const std::string& path) {
  std::string camera = LookupPicInfo(path, "Camera");
  if (!camera.empty()) {
    return camera;
  }
  TimgData reader(255);
  reader.DisplayEveryTag = false;
  if (reader.LoadFile(path) && reader.ExifSectionFound() && reader.Exif) {
    // The label counts at the start of a line only: the file's name may hold it.
    const std::string summary = reader.Exif->SummaryText();
    const std::string startOfLine = "\r\n" + std::string(kCameraLabel);
    const auto at = summary.find(startOfLine);
    if (at != std::string::npos) {
      const std::string_view rest = std::string_view(summary).substr(at + startOfLine.size());
      camera = TrimText(rest.substr(0, rest.find("\r\n")));
    }
  }
  return camera;
}

std::string GetPicData(const std::string& path) {
  std::string line = CacheLine(path, GetPicSummary(path));
  if (State().DebugLogEnabled) {
    DebugLog("GetPicData: info=" + line);
  }
  AppendCacheLine(path, std::move(line));
  const std::string camera = GetPicCamera(path);
  if (camera.empty()) {
    return "-";
  }
  const std::string date = LookupPicInfo(path, "Date");
  const std::string dimensions = LookupPicInfo(path, "Dimensions");
  const std::string result = date + " " + dimensions + " " + camera;
  if (State().DebugLogEnabled) {
    DebugLog("GetPicData: " + result);
  }
  return result;
}

}  // namespace pn
