#include "cli/info_command.h"

#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/terminal_ui.h"
#include "metadata/exif.h"
#include "metadata/picture_cache.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/strings.h"

namespace pn::cli {
namespace {

// Summary lines whose values come from the picture's bytes; the others hold the file system's
// name, numbers and the locale's date and decimal separator, which are UTF-8 already.
bool FromThePicture(std::string_view label) {
  return label == "Photo Date" || label == "Make (Model)" || label == "Comments" ||
         label == "Exif Error";
}

struct SummaryLine {
  std::string label;
  std::string value;
};

std::vector<SummaryLine> SplitSummary(const std::string& summary) {
  std::vector<SummaryLine> lines;
  if (summary.empty()) {
    return lines;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = summary.find("\r\n", start);
    const std::string line = summary.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    SummaryLine split{line.substr(0, colon),
                      colon == std::string::npos ? std::string() : line.substr(colon + 2)};
    if (FromThePicture(split.label)) {
      split.value = Windows1252ToUtf8(split.value);
    }
    lines.push_back(std::move(split));
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return lines;
}

// The system's reason why path cannot be read as a file, or 0 when it can.
int UnreadableReason(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return error.value();
  }
  if (std::filesystem::is_directory(status)) {
    return EISDIR;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return errno;
  }
  std::fclose(file);
  return 0;
}

struct FileInfo {
  std::string file;
  std::string error;
  std::vector<SummaryLine> summary;
  std::string comment;
  std::vector<const TTagEntry*> tags;
};

// The maker note's lines, each of which MakerNoteText puts behind a CR LF, as UTF-8.
std::vector<std::string> MakerNoteLines(const TImageInfo& info) {
  std::vector<std::string> lines;
  const std::string& text = info.MakerNoteText;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    if (start > 0 || !piece.empty()) {
      lines.push_back(Windows1252ToUtf8(piece));
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return lines;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  std::string out(bytes.size() * 3 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_convert("UTF-8", "windows-1252", out.data(), static_cast<int32_t>(out.size()),
                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    return std::string(bytes);
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

int RunInfoCommand(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  bool failed = false;
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  bool firstBlock = true;
  for (const std::string& file : options.files) {
    if (const int reason = UnreadableReason(file); reason != 0) {
      err << "prefixnum: " << TerminalName(file) << ": " << platform::SystemErrorText(reason)
          << '\n';
      failed = true;
      continue;
    }
    TimgData reader(255);
    const bool ok = reader.LoadFile(file);
    const std::vector<SummaryLine> lines = SplitSummary(PicSummaryOf(reader, ok));
    const std::string comment = Windows1252ToUtf8(TrimText(reader.CommentText()));
    std::vector<const TTagEntry*> tags;
    std::string maker;
    std::vector<std::string> makerLines;
    if (reader.Exif) {
      for (const TTagEntry& entry : reader.Exif->Tags) {
        tags.push_back(&entry);
      }
      maker = Windows1252ToUtf8(reader.Exif->MakerNoteMaker);
      if (!maker.empty()) {
        makerLines = MakerNoteLines(*reader.Exif);
      }
    }

    if (options.json) {
      nlohmann::ordered_json summary = nlohmann::ordered_json::object();
      for (const SummaryLine& line : lines) {
        if (line.label != "Comments") {
          summary[line.label] = line.value;
        }
      }
      nlohmann::ordered_json tagList = nlohmann::ordered_json::array();
      for (const TTagEntry* entry : tags) {
        tagList.push_back({{"id", entry->TagId},
                           {"name", Windows1252ToUtf8(entry->TagName)},
                           {"display", Windows1252ToUtf8(entry->DisplayText)}});
      }
      nlohmann::ordered_json object = {{"file", file},
                                       {"error", reader.ErrorText},
                                       {"summary", summary},
                                       {"comment", comment},
                                       {"tags", tagList}};
      if (options.makerNote) {
        object["maker"] = maker;
        object["maker_note"] = makerLines;
      }
      all.push_back(std::move(object));
      continue;
    }

    if (!firstBlock) {
      out << '\n';
    }
    firstBlock = false;
    if (lines.empty()) {
      out << TerminalName(file) << ": "
          << (reader.ErrorText.empty() || reader.ErrorText == "<none>" ? "no EXIF data"
                                                                       : reader.ErrorText)
          << '\n';
    }
    for (const SummaryLine& line : lines) {
      out << line.label << ": "
          << (line.label == "File Name" ? TerminalName(line.value) : line.value) << '\n';
    }
    if (options.makerNote && !maker.empty()) {
      out << "Maker: " << maker << '\n';
      for (const std::string& line : makerLines) {
        out << line << '\n';
      }
    }
    if (options.tags) {
      for (const TTagEntry* entry : tags) {
        out << Windows1252ToUtf8(entry->TagName) << " = " << Windows1252ToUtf8(entry->DisplayText)
            << '\n';
      }
    }
  }
  if (options.json) {
    // File names are the file system's bytes; any that are not UTF-8 are shown with U+FFFD.
    out << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  }
  return failed ? 1 : 0;
}

void AddInfoCommand(CLI::App& app, CommandResult& result) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* info = app.add_subcommand(
      "info", "Show what a picture's EXIF data says: date taken, camera, size, exposure");
  info->add_option("FILE", options->files, "Picture files (JPEG; TIFF and NEF too)")->required();
  info->add_flag("--tags", options->tags, "Also list every tag, one 'Name = value' line each");
  info->add_flag("--maker-note", options->makerNote,
                 "Also the camera maker's own notes: 'Maker: ' and one 'Name = value' line each");
  info->add_flag("--json", options->json,
                 "One JSON array: file, error, summary, comment and tags of each file (and maker "
                 "and maker_note with --maker-note)");
  info->callback([&result, options] {
    result.run = [options] { return RunInfoCommand(*options, std::cout, std::cerr); };
  });
}

}  // namespace pn::cli
