// The summary of real camera files against the values an independent EXIF reader reports for
// them (tests/fixtures/jpeg/reference.json), allowing for our formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "metadata/capture_time.h"
#include "metadata/exif.h"
#include "metadata/picture_cache.h"
#include "metadata/picture_facts.h"
#include "support/strings.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("PN_FIXTURES");
  std::string path = std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
#ifdef _WIN32
  // The summary's File Name is the name behind the last backslash.
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

nlohmann::json Reference() {
  std::ifstream in(FixturePath("reference.json"));
  return nlohmann::json::parse(in);
}

// "Label: value" lines of a summary, by label.
std::map<std::string, std::string> SummaryValues(const std::string& summary) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start <= summary.size()) {
    const std::size_t end = std::min(summary.find("\r\n", start), summary.size());
    const std::string line = summary.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      values.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    start = end + 2;
  }
  return values;
}

// The number a display text starts with after prefix: "F7.1" with "F" gives 7.1, "1/160 sec"
// gives 0.00625.
double NumberIn(const std::string& text, const std::string& prefix = "") {
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string rest = TrimText(text.substr(prefix.size()));
  const double first = std::atof(rest.c_str());
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos && rest.find(' ') > slash) {
    return first / std::atof(rest.c_str() + slash + 1);
  }
  return first;
}

TEST(Fixtures, ReferenceListsEveryFixture) {
  EXPECT_EQ(Reference().size(), 20u);
}

TEST(Fixtures, SummaryValuesMatchTheReference) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  for (const nlohmann::json& ref : Reference()) {
    const std::string name = ref["SourceFile"];
    SCOPED_TRACE(name);
    TimgData reader(255);
    ASSERT_TRUE(reader.LoadFile(FixturePath(name)));
    ASSERT_TRUE(reader.ExifSectionFound());
    const std::map<std::string, std::string> values =
        SummaryValues(GetPicSummary(FixturePath(name)));
    EXPECT_EQ(values.at("File Name"), name);

    const std::string date =
        ref.value("ExifIFD:DateTimeOriginal", ref.value("IFD0:ModifyDate", ""));
    EXPECT_EQ(values.at("Photo Date"), date);

    const TImageInfo& info = *reader.Exif;
    EXPECT_EQ(TrimText(info.MakeText), ref.value("IFD0:Make", ""));
    EXPECT_EQ(TrimText(info.ModelText), ref.value("IFD0:Model", ""));
    EXPECT_EQ(values.at("Make (Model)"), info.MakeText + " (" + info.ModelText + ")");

    const int width = ref.value("ExifIFD:ExifImageWidth", ref.value("IFD0:ImageWidth", 0));
    const int height = ref.value("ExifIFD:ExifImageHeight", ref.value("IFD0:ImageHeight", 0));
    EXPECT_EQ(values.at("Dimensions"), std::to_string(width) + " x " + std::to_string(height));

    if (ref.contains("ExifIFD:ExposureTime")) {
      const double seconds = ref["ExifIFD:ExposureTime"];
      EXPECT_NEAR(NumberIn(values.at("Exposure Time")), seconds, seconds * 1e-3);
      EXPECT_NE(values.at("Exposure Time").find(" sec"), std::string::npos);
    } else if (ref.contains("ExifIFD:ShutterSpeedValue")) {
      // The reference writes some of these numbers as texts.
      const nlohmann::json& shutter = ref["ExifIFD:ShutterSpeedValue"];
      const double seconds =
          shutter.is_string() ? std::stod(shutter.get<std::string>()) : shutter.get<double>();
      EXPECT_NEAR(NumberIn(values.at("Exposure Time")), seconds, 0.00005);
    } else {
      EXPECT_EQ(values.count("Exposure Time"), 0u);
    }
    if (ref.contains("ExifIFD:FNumber")) {
      EXPECT_NEAR(NumberIn(values.at("FNumber"), "F"), ref["ExifIFD:FNumber"].get<double>(), 0.051);
    } else {
      EXPECT_EQ(values.count("FNumber"), 0u);
    }
    if (ref.contains("ExifIFD:FocalLength")) {
      EXPECT_NEAR(NumberIn(values.at("Focal Length")), ref["ExifIFD:FocalLength"].get<double>(),
                  0.0051);
      EXPECT_NE(values.at("Focal Length").find(" mm"), std::string::npos);
    }
    if (ref.contains("ExifIFD:FocalLengthIn35mmFormat")) {
      EXPECT_EQ(values.at("Focal Length (35mm)"),
                std::to_string(ref["ExifIFD:FocalLengthIn35mmFormat"].get<int>()) + ".00 mm");
    }
    if (ref.contains("ExifIFD:ISO")) {
      EXPECT_EQ(std::atoi(values.at("ISO").c_str()), ref["ExifIFD:ISO"].get<int>());
    } else {
      EXPECT_EQ(values.count("ISO"), 0u);
    }
    const int flash = ref.value("ExifIFD:Flash", 0);
    EXPECT_EQ(values.at("Flash"), (flash & 1) != 0 ? "Yes" : "No");
    if (ref.contains("File:Comment")) {
      EXPECT_EQ(TrimText(reader.CommentText()), ref["File:Comment"]);
    }
  }
}

// A number of the reference, which writes some of them as texts.
double ReferenceNumber(const nlohmann::json& value) {
  return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

void ExpectRelative(const std::optional<double>& actual, double expected, const char* what) {
  ASSERT_TRUE(actual.has_value()) << what;
  EXPECT_NEAR(*actual, expected, std::abs(expected) * 1e-9) << what;
}

// The typed values, decoded from the tags' bytes, against the reference's unrounded numbers.
TEST(Fixtures, TypedFactsMatchTheReference) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  for (const nlohmann::json& ref : Reference()) {
    const std::string name = ref["SourceFile"];
    SCOPED_TRACE(name);
    TimgData reader(255);
    ASSERT_TRUE(reader.LoadFile(FixturePath(name)));
    const TPictureFacts facts = TypedFactsOf(*reader.Exif);

    EXPECT_EQ(facts.make.value_or("<null>"), ref.value("IFD0:Make", "<null>"));
    EXPECT_EQ(facts.model.value_or("<null>"), ref.value("IFD0:Model", "<null>"));
    std::string date = ref.value("ExifIFD:DateTimeOriginal", ref.value("IFD0:ModifyDate", ""));
    if (!date.empty()) {
      date[4] = '-';
      date[7] = '-';
      date[10] = 'T';
      EXPECT_EQ(facts.dateTaken.value_or("<null>"), date);
    } else {
      EXPECT_FALSE(facts.dateTaken);
    }
    // Each of the dates, and the capture time that takes the first of them.
    const auto iso = [](std::string text) {
      if (!text.empty()) {
        text[4] = '-';
        text[7] = '-';
        text[10] = 'T';
      }
      return text;
    };
    EXPECT_EQ(facts.dateTimeOriginal.value_or(""), iso(ref.value("ExifIFD:DateTimeOriginal", "")));
    EXPECT_EQ(facts.dateTime.value_or(""), iso(ref.value("IFD0:ModifyDate", "")));
    const auto captured = ReadCaptureTime(FixturePath(name));
    if (!date.empty()) {
      ASSERT_TRUE(captured.has_value());
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", captured->when.year,
                    captured->when.month, captured->when.day, captured->when.hour,
                    captured->when.minute, captured->when.second);
      EXPECT_EQ(text, date);
      EXPECT_EQ(captured->source,
                ref.contains("ExifIFD:DateTimeOriginal") ? "DateTimeOriginal" : "DateTime");
    } else {
      EXPECT_FALSE(captured.has_value());
    }
    if (ref.contains("ExifIFD:ExifImageWidth")) {
      EXPECT_EQ(facts.width, ref["ExifIFD:ExifImageWidth"].get<long long>());
      EXPECT_EQ(facts.height, ref["ExifIFD:ExifImageHeight"].get<long long>());
    }
    if (ref.contains("ExifIFD:ExposureTime")) {
      ExpectRelative(facts.exposureTime, ReferenceNumber(ref["ExifIFD:ExposureTime"]), "exposure");
    } else if (ref.contains("ExifIFD:ShutterSpeedValue")) {
      ExpectRelative(facts.exposureTime, ReferenceNumber(ref["ExifIFD:ShutterSpeedValue"]),
                     "shutter speed");
    } else {
      EXPECT_FALSE(facts.exposureTime);
    }
    if (ref.contains("ExifIFD:FNumber")) {
      ExpectRelative(facts.fNumber, ReferenceNumber(ref["ExifIFD:FNumber"]), "f-number");
    }
    if (ref.contains("ExifIFD:FocalLength")) {
      ExpectRelative(facts.focalLength, ReferenceNumber(ref["ExifIFD:FocalLength"]), "focal");
    } else {
      EXPECT_FALSE(facts.focalLength);
    }
    if (ref.contains("ExifIFD:FocalLengthIn35mmFormat") &&
        ReferenceNumber(ref["ExifIFD:FocalLengthIn35mmFormat"]) != 0) {
      ExpectRelative(facts.focalLength35mm, ReferenceNumber(ref["ExifIFD:FocalLengthIn35mmFormat"]),
                     "35 mm");
      EXPECT_FALSE(facts.focalLength35mmEstimate);
    } else {
      EXPECT_FALSE(facts.focalLength35mm);
    }
    if (ref.contains("ExifIFD:ISO")) {
      ExpectRelative(facts.iso, ReferenceNumber(ref["ExifIFD:ISO"]), "ISO");
    } else {
      EXPECT_FALSE(facts.iso);
    }
    if (ref.contains("ExifIFD:Flash")) {
      EXPECT_EQ(facts.flash, (ref["ExifIFD:Flash"].get<int>() & 1) != 0);
    }
    if (ref.contains("IFD0:Orientation")) {
      EXPECT_EQ(facts.orientation, ref["IFD0:Orientation"].get<int>());
    }
    if (ref.contains("GPS:GPSLatitude")) {
      ASSERT_TRUE(facts.hasGps);
      ExpectRelative(facts.latitude, ReferenceNumber(ref["GPS:GPSLatitude"]), "latitude");
      // GPS.jpg was taken west of Greenwich; the reference gives the longitude without its sign.
      ExpectRelative(facts.longitude, -ReferenceNumber(ref["GPS:GPSLongitude"]), "longitude");
    } else {
      EXPECT_FALSE(facts.latitude);
      EXPECT_FALSE(facts.longitude);
    }
  }
}

// Every fixture's summary under a locale, in name order: the name, a line break, the summary's
// bytes (Windows-1252, CR LF) and a separator line. The fixtures are copied with a fixed
// modification time, noon local time, so the File Date line is the same in every time zone.
std::string AllSummaries(const std::string& localeName) {
  test::ScopedLocale locale(localeName);
  test::TempFolder folder;
  std::tm noon{};
  noon.tm_year = 2021 - 1900;
  noon.tm_mon = 2;
  noon.tm_mday = 4;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const auto mtime =
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&noon)));
  std::vector<std::string> names;
  for (const nlohmann::json& ref : Reference()) {
    names.push_back(ref["SourceFile"]);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) {
    std::filesystem::copy_file(FixturePath(name), folder / name);
    std::filesystem::last_write_time(folder / name, mtime);
    all += name + "\n" + GetPicSummary(folder / name) + "\n----\n";
  }
  return all;
}

// The summary text is what the cache and the numbering pass read their values from: it stays
// byte for byte as it was, odd texts and the locale's date and decimal separator included.
// PN_WRITE_SUMMARIES=<folder> writes the expected files instead of checking them.
TEST(Fixtures, SummariesStayByteForByte) {
  test::ProcessStateGuard guard;
#ifdef _WIN32
  // Windows writes the year of the File Date line with four digits, and Wine's German and
  // Arabic formats are not Windows' own: the C locale's summaries stand for them.
  const char* localeNames[] = {"C"};
#else
  const char* localeNames[] = {"C", "de_DE", "ar_EG"};
#endif
  for (const char* localeName : localeNames) {
    SCOPED_TRACE(localeName);
    const std::string actual = AllSummaries(localeName);
    const std::string expectedPath = FixturePath("../summary/" + std::string(localeName) + ".txt");
    if (const char* writeTo = std::getenv("PN_WRITE_SUMMARIES")) {
      std::ofstream(std::string(writeTo) + "/" + localeName + ".txt", std::ios::binary) << actual;
      continue;
    }
    std::ifstream in(expectedPath, std::ios::binary);
    ASSERT_TRUE(in) << expectedPath;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#ifdef _WIN32
    for (std::size_t at = 0; (at = expected.find("File Date: 3/4/21\r\n", at)) != std::string::npos;
         ++at) {
      expected.replace(at, 17, "File Date: 3/4/2021");
    }
#endif
    EXPECT_EQ(actual, expected);
  }
}

// The lines of a maker note, without the CR LF in front of each.
std::vector<std::string> NoteLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t from = start + 2;
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    lines.push_back(text.substr(from, end - from));
    start = end;
  }
  return lines;
}

const TTagEntry* MakerTag(const TImageInfo& info, std::string_view name) {
  for (const TTagEntry& entry : info.Tags) {
    if (entry.TableId == 1 && entry.TagName == name) {
      return &entry;
    }
  }
  return nullptr;
}

// The reference has no maker-note values: these are what the notes' bytes hold.
TEST(Fixtures, MakerNotes) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  const struct {
    const char* file;
    bool recognised;
    std::vector<std::string> lines;  // among the note's lines, in this order
  } cases[] = {
      {"Canon.jpg",
       true,
       {"Self Timer =  0", "Flash Mode = Not fired", "Long focal =  55", "Flash Details =  0",
        "ExposureInfo1 = 92, 0, 0, 4, 0, 1, 0, 3, 0, 2, 0, 1, 65535, 1, 1, 1, 0, 5, 2, 0, 4, "
        "32767, 65535, 55, 18, 1, 128, 304, 0, 0, 0, 0, 65535, 65535, 65535, 0, 3072, 3072, 0, "
        "65535, 65535, 0, 0, 32767, 65535, 65535",
        "White balance = Auto", "Flash bias = 0 EV",
        "ImageType = \"CRW:EOS DIGITAL REBEL CMOS RAW\"", "OwnerName = \"Phil Harvey\""}},
      {"Casio.jpg", true, {"RecordingMode = Single Shutter", "CCDSensitivity = Normal"}},
      {"Casio2.jpg",
       true,
       {"Thumbnail Dimensions = 320, 240", "Record Mode = Normal", "Time Zone = \"New York\""}},
      {"Fujifilm_FinePix_E500.jpg",
       true,
       {"Version = \"0130\"", "Sharpness = Normal", "FlashStrength = 0/100"}},
      {"FujiFilm.jpg", true, {"Quality = \"NORMAL \"", "FlashMode = Red-eye reduction"}},
      {"Nikon.jpg",
       true,
       {"Color Mode = \"COLOR\"", "Quality = \"FINE  \"", "Digital Zoom = 100/100"}},
      {"NikonD70.jpg",
       true,
       {"Family ID = \"0210\"", "Lens information = 18.0-70.0(mm)  F3.5-F4.5",
        "Color Mode = Mode 2 (Adobe RGB)"}},
      {"Nikon.nef",
       true,
       {"Quality = \"RAW    \"", "Lens information = 18.0-70.0(mm)  F3.5-F4.5",
        "Color Mode = Mode 2 (Adobe RGB)"}},
      {"Olympus.jpg", true, {"JpegQual = SQ", "Macro = ", "Firmware = \"SR951\""}},
      {"Sanyo.jpg", true, {"JpegQuality = 262", "DigiZoom = 0/100"}},
      {"Minolta.jpg", true, {"ModelID = \"MLT0\""}},
      {"Pentax.jpg", false, {}},
      {"Kodak.jpg", false, {}},
      {"Konica_Minolta_DiMAGE_Z3.jpg", false, {}},
      {"Canon_40D.jpg", false, {}},
      {"Nikon_D70.jpg", false, {}},
      {"Olympus_C8080WZ.jpg", false, {}},
      {"GPS.jpg", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TimgData reader(255);
    ASSERT_TRUE(reader.LoadFile(FixturePath(c.file)));
    const TImageInfo& info = *reader.Exif;
    EXPECT_EQ(info.MakerNoteMaker, c.recognised ? info.MakeText : "");
    const std::vector<std::string> lines = NoteLines(info.MakerNoteText);
    EXPECT_EQ(lines.empty(), !c.recognised);
    auto next = lines.begin();
    for (const std::string& line : c.lines) {
      next = std::find(next, lines.end(), line);
      EXPECT_NE(next, lines.end()) << line << "\n" << info.MakerNoteText;
    }
  }
}

TEST(Fixtures, MakerNoteDetails) {
  test::ProcessStateGuard guard;
  auto load = [](const char* file) {
    auto reader = std::make_unique<TimgData>(255);
    EXPECT_TRUE(reader->LoadFile(FixturePath(file)));
    return reader;
  };
  // These three makers' notes are known to no decoder; the other four carry none.
  for (const char* file : {"Pentax.jpg", "Kodak.jpg", "Konica_Minolta_DiMAGE_Z3.jpg"}) {
    EXPECT_FALSE(load(file)->Exif->MakerNoteBytes.empty()) << file;
  }
  for (const char* file : {"Canon_40D.jpg", "Nikon_D70.jpg", "Olympus_C8080WZ.jpg", "GPS.jpg"}) {
    EXPECT_TRUE(load(file)->Exif->MakerNoteBytes.empty()) << file;
  }

  // A camera-settings record enters the tag list as its numbers; the decoded lines do not.
  const auto canon = load("Canon.jpg");
  const TTagEntry* settings = MakerTag(*canon->Exif, "ExposureInfo1");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->DisplayText.substr(0, 12), "92, 0, 0, 4,");
  EXPECT_EQ(settings->ValueFormat, 3);

  const auto casio = load("Casio.jpg");
  const TTagEntry* first = MakerTag(*casio->Exif, "RecordingMode");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->DisplayText, "Single Shutter");

  // Values that end at the note's last byte are read from the note.
  const auto casio2 = load("Casio2.jpg");
  const TTagEntry* zone = MakerTag(*casio2->Exif, "TimeZone");
  ASSERT_NE(zone, nullptr);
  EXPECT_TRUE(casio2->Exif->MakerNoteBytes.ends_with(zone->RawBytes)) << zone->RawBytes;

  // A Fuji note is Intel-ordered in a Motorola file; the file's order is back after it.
  const auto fuji = load("Fujifilm_FinePix_E500.jpg");
  EXPECT_TRUE(fuji->Exif->BigEndian);
  const TTagEntry* strength = MakerTag(*fuji->Exif, "FlashStrength");
  ASSERT_NE(strength, nullptr);
  EXPECT_TRUE(fuji->Exif->MakerNoteBytes.ends_with(strength->RawBytes));
  EXPECT_EQ(MakerTag(*fuji->Exif, "Version"), nullptr);

  // A NEF file carries no EXIF version: its D model and the TIFF flag choose the layout.
  const auto nef = load("Nikon.nef");
  EXPECT_EQ(nef->Exif->ExifVersionText, "");
  EXPECT_TRUE(nef->Exif->ReadingTiff);
}

}  // namespace
}  // namespace pn
