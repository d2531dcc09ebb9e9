// The summary of real camera files against the values an independent EXIF reader reports for
// them (tests/fixtures/jpeg/reference.json), allowing for our formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "metadata/exif.h"
#include "metadata/picture_cache.h"
#include "support/strings.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("PN_FIXTURES");
  return std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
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

}  // namespace
}  // namespace pn
