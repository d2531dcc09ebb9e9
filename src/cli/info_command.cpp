#include "cli/info_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/terminal_ui.h"
#include "metadata/capture_time.h"
#include "metadata/exif.h"
#include "metadata/picture_cache.h"
#include "metadata/picture_facts.h"
#include "platform/error_codes.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/text_encoding.h"
#include "support/strings.h"

namespace pn::cli {

using platform::Windows1252ToUtf8;

namespace {

struct SummaryLine {
  std::string label;
  std::string value;
};

// The lines of the EXIF summary, whose values are UTF-8. The comment is not among them: it is
// shown apart, so a CR LF inside it cannot pass for a line of the summary.
std::vector<SummaryLine> Utf8Summary(const TimgData& reader, bool loadedOk) {
  std::vector<SummaryLine> lines;
  if (!loadedOk || !reader.ExifSectionFound() || !reader.Exif) {
    return lines;
  }
  for (const TSummaryLine& line : reader.Exif->SummaryLines()) {
    lines.push_back({line.Label, TextToUtf8(line.Value, line.Origin)});
  }
  return lines;
}

// The comment as the summary shows it: from its second word on, UTF-8.
std::string CommentLine(const TimgData& reader, bool loadedOk) {
  if (!loadedOk || !reader.ExifSectionFound() || !reader.Exif) {
    return {};
  }
  const std::string comment = TrimText(reader.CommentText());
  return comment.empty() ? std::string() : Windows1252ToUtf8(WordsFrom(comment, 2));
}

constexpr const char* kNotARegularFile = "not a regular file";
// Said in the same words on every system (Windows' own answer is "Access is denied").
constexpr const char* kIsAFolderText = "Is a directory";

// Why path cannot be read as a file: "" when it can. The file is opened without waiting, so a
// named pipe with no writer cannot hold the run up, and its kind is taken from the opened file,
// so it cannot change between the look and the read.
std::string UnreadableReason(const std::string& path) {
  std::unique_ptr<platform::ReadableFile> file;
  if (const platform::ErrorCode failure = platform::Files().OpenForReading(path, file);
      failure != 0) {
    return platform::SystemErrorText(failure);
  }
  switch (file->Kind()) {
    case platform::EntryKind::RegularFile:
      return {};
    case platform::EntryKind::Folder:
      return kIsAFolderText;
    case platform::EntryKind::Other:
      break;
  }
  return kNotARegularFile;
}

// A picture's text bound for a terminal: C0 controls, DEL and C1 controls (U+0080 to U+009F)
// become \xNN, so a picture cannot move the cursor, retitle the window or clear the screen.
// Elsewhere (a file, a pipe) the text goes out as it is. File names are shown as TerminalName
// shows them, wherever they go.
std::string ForTerminal(std::string_view text, bool terminal) {
  if (!terminal) {
    return std::string(text);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<unsigned char>(text[i]);
    if (code == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        code = next;
        ++i;
      }
    }
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
      out += "\\x";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else {
      out += text[i];
    }
  }
  return out;
}

// A comment's line breaks are shown, not made, so they cannot forge lines of the summary.
std::string ShowLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The maker note's lines, each of which MakerNoteText puts behind a CR LF, as UTF-8 by the
// origin recorded for it.
std::vector<std::string> MakerNoteLines(const TImageInfo& info) {
  std::vector<std::string> lines;
  const std::string& text = info.MakerNoteText;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    if (start > 0 || !piece.empty()) {
      const std::vector<TTextOrigin>& origins = info.MakerNoteLineOrigins;
      lines.push_back(TextToUtf8(
          piece, lines.size() < origins.size() ? origins[lines.size()] : TTextOrigin::Locale));
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return lines;
}

template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A whole number is written without a fraction ("iso": 200, not 200.0); the value is the same.
nlohmann::ordered_json OrNull(const std::optional<double>& value) {
  if (!value) {
    return nullptr;
  }
  if (std::trunc(*value) == *value && std::abs(*value) < 9.0e15) {
    return static_cast<std::int64_t>(*value);
  }
  return *value;
}

nlohmann::ordered_json TextOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(Windows1252ToUtf8(*text)) : nlohmann::ordered_json(nullptr);
}

// The typed fields of a picture's JSON object; all null for a file without EXIF data.
void AddTypedFields(nlohmann::ordered_json& object, const TPictureFacts& facts) {
  object["make"] = TextOrNull(facts.make);
  object["model"] = TextOrNull(facts.model);
  object["date_taken"] = OrNull(facts.dateTaken);
  object["date_time_original"] = OrNull(facts.dateTimeOriginal);
  object["create_date"] = OrNull(facts.createDate);
  object["date_time"] = OrNull(facts.dateTime);
  object["sub_sec_time_original"] = OrNull(facts.subSecTimeOriginal);
  object["sub_sec_time_digitized"] = OrNull(facts.subSecTimeDigitized);
  object["sub_sec_time"] = OrNull(facts.subSecTime);
  object["offset_time_original"] = OrNull(facts.offsetTimeOriginal);
  object["width"] = OrNull(facts.width);
  object["height"] = OrNull(facts.height);
  object["exposure_time"] = OrNull(facts.exposureTime);
  object["f_number"] = OrNull(facts.fNumber);
  object["focal_length"] = OrNull(facts.focalLength);
  object["focal_length_35mm"] = OrNull(facts.focalLength35mm);
  object["focal_length_35mm_estimate"] = OrNull(facts.focalLength35mmEstimate);
  object["iso"] = OrNull(facts.iso);
  object["flash"] = OrNull(facts.flash);
  object["orientation"] = OrNull(facts.orientation);
  object["gps"] = facts.hasGps ? nlohmann::ordered_json{{"latitude", OrNull(facts.latitude)},
                                                        {"longitude", OrNull(facts.longitude)},
                                                        {"altitude", OrNull(facts.altitude)}}
                               : nlohmann::ordered_json(nullptr);
}

// "2018-02-21T12:08:56.210": the wall-clock time as the file writes it.
std::string IsoWithMilliseconds(const platform::LocalDateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

// What the capture order of a numbering pass takes from the file: the time, where it comes from,
// and the offset the file names for it (shown, never applied).
void AddCaptureFields(nlohmann::ordered_json& object, const std::optional<TCaptureTime>& time) {
  object["capture_time"] = time ? nlohmann::ordered_json(IsoWithMilliseconds(time->when))
                                : nlohmann::ordered_json(nullptr);
  object["capture_source"] =
      time ? nlohmann::ordered_json(time->source) : nlohmann::ordered_json(nullptr);
  object["capture_offset"] = time && !time->offset.empty() ? nlohmann::ordered_json(time->offset)
                                                           : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string LocaleTextToUtf8(std::string_view text) {
  const std::string& separator = platform::UserLocale().decimalSeparator;
  const bool ascii = std::all_of(separator.begin(), separator.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (separator.empty() || ascii) {
    return Windows1252ToUtf8(text);
  }
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    out += Windows1252ToUtf8(text.substr(start, at - start));
    out += separator;
    start = at + separator.size();
  }
  out += Windows1252ToUtf8(text.substr(start));
  return out;
}

std::string TextToUtf8(std::string_view text, TTextOrigin origin) {
  switch (origin) {
    case TTextOrigin::Picture:
    case TTextOrigin::Table:
      return Windows1252ToUtf8(text);
    case TTextOrigin::File:
      return std::string(text);
    case TTextOrigin::Locale:
      break;
  }
  return LocaleTextToUtf8(text);
}

std::string DisplayTextToUtf8(const TTagEntry& entry) {
  return TextToUtf8(entry.DisplayText, entry.TextOrigin);
}

int RunInfoCommand(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  bool failed = false;
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  bool firstBlock = true;
  const auto shown = [&options](std::string_view text) {
    return ForTerminal(text, options.outIsTerminal);
  };
  for (const std::string& file : options.files) {
    if (const std::string reason = UnreadableReason(file); !reason.empty()) {
      err << "prefixnum: " << TerminalName(file) << ": " << reason << '\n';
      failed = true;
      if (options.json) {
        nlohmann::ordered_json object = {{"file", file},
                                         {"error", reason},
                                         {"summary", nlohmann::ordered_json::object()},
                                         {"comment", nullptr},
                                         {"tags", nlohmann::ordered_json::array()}};
        AddTypedFields(object, {});
        AddCaptureFields(object, std::nullopt);
        all.push_back(std::move(object));
      }
      continue;
    }
    TimgData reader(255);
    const bool ok = reader.LoadFile(file);
    const std::optional<TCaptureTime> captured = ReadCaptureTime(file);
    const std::vector<SummaryLine> lines = Utf8Summary(reader, ok);
    const std::string commentLine = CommentLine(reader, ok);
    const bool hasCommentLine = !TrimText(reader.CommentText()).empty() && !lines.empty();
    const std::string comment = Windows1252ToUtf8(TrimText(reader.CommentText()));
    std::vector<const TTagEntry*> tags;
    std::string maker;
    std::vector<std::string> makerLines;
    std::string makerError;
    if (reader.Exif) {
      for (const TTagEntry& entry : reader.Exif->Tags) {
        tags.push_back(&entry);
      }
      maker = Windows1252ToUtf8(reader.Exif->MakerNoteMaker);
      if (!maker.empty()) {
        makerLines = MakerNoteLines(*reader.Exif);
        makerError = reader.Exif->MakerNoteError;
      }
    }

    if (options.json) {
      nlohmann::ordered_json summary = nlohmann::ordered_json::object();
      for (const SummaryLine& line : lines) {
        summary[line.label] = line.value;
      }
      nlohmann::ordered_json tagList = nlohmann::ordered_json::array();
      for (const TTagEntry* entry : tags) {
        tagList.push_back({{"id", entry->TagId},
                           {"name", Windows1252ToUtf8(entry->TagName)},
                           {"display", DisplayTextToUtf8(*entry)}});
      }
      nlohmann::ordered_json object = {
          {"file", file},
          {"error", ok || captured ? nlohmann::ordered_json(nullptr)
                                   : nlohmann::ordered_json(reader.ErrorText)},
          {"summary", summary},
          {"comment", reader.CommentSection != nullptr ? nlohmann::ordered_json(comment)
                                                       : nlohmann::ordered_json(nullptr)},
          {"tags", tagList}};
      AddTypedFields(object, reader.ExifSectionFound() && reader.Exif ? TypedFactsOf(*reader.Exif)
                                                                      : TPictureFacts{});
      AddCaptureFields(object, captured);
      if (options.makerNote) {
        object["maker"] = maker;
        object["maker_note"] = makerLines;
        object["maker_note_error"] = makerError.empty() ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(makerError);
      }
      all.push_back(std::move(object));
      continue;
    }

    if (!firstBlock) {
      out << '\n';
    }
    firstBlock = false;
    if (lines.empty() && captured) {
      // Formats the summary does not read (RAW, HEIF, PNG, video) show the capture time they
      // were read for, under their name as a summary would be.
      out << "File Name: " << TerminalName(std::string(platform::FileNamePart(file))) << '\n'
          << "Capture Time: " << IsoWithMilliseconds(captured->when) << " (" << captured->source
          << (captured->offset.empty() ? "" : ", " + captured->offset) << ")\n";
    } else if (lines.empty()) {
      out << TerminalName(file) << ": "
          << (reader.ErrorText.empty() || reader.ErrorText == "<none>" ? std::string("no EXIF data")
                                                                       : shown(reader.ErrorText))
          << '\n';
    }
    for (const SummaryLine& line : lines) {
      out << line.label << ": "
          << (line.label == "File Name" ? TerminalName(line.value) : shown(line.value)) << '\n';
    }
    if (hasCommentLine) {
      out << "Comments: " << shown(ShowLineBreaks(commentLine)) << '\n';
    }
    if (options.makerNote && !maker.empty()) {
      out << "Maker: " << shown(maker) << '\n';
      for (const std::string& line : makerLines) {
        out << shown(line) << '\n';
      }
      if (!makerError.empty()) {
        out << "Maker note: not readable (" << shown(makerError) << ")\n";
      }
    }
    if (options.tags) {
      for (const TTagEntry* entry : tags) {
        out << shown(Windows1252ToUtf8(entry->TagName)) << " = " << shown(DisplayTextToUtf8(*entry))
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
  info->add_option("FILE", options->files,
                   "Picture files (JPEG; TIFF and NEF too; the capture time also of RAW, HEIF, PNG "
                   "and video files)")
      ->required()
      ->transform(platform::PathFromArgument);
  info->add_flag("--tags", options->tags, "Also list every tag, one 'Name = value' line each");
  info->add_flag("--maker-note", options->makerNote,
                 "Also the camera maker's own notes: 'Maker: ' and one 'Name = value' line each");
  info->add_flag("--json", options->json,
                 "One JSON array: file, error, summary, comment, tags, typed values and capture "
                 "time of each file (and maker, maker_note and maker_note_error with "
                 "--maker-note)");
  info->callback([&result, options] {
    result.run = [options] {
      options->outIsTerminal = platform::IsTerminal(platform::StandardStream::Output);
      options->errIsTerminal = platform::IsTerminal(platform::StandardStream::Error);
      return RunInfoCommand(*options, std::cout, std::cerr);
    };
  });
}

}  // namespace pn::cli
