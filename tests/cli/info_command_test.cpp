#include "cli/info_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "metadata/picture_builder.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::cli {
namespace {

std::string Fixture(const std::string& name) {
  const char* root = std::getenv("PN_FIXTURES");
  return std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
}

struct Output {
  int code;
  std::string out;
  std::string err;
};

Output RunInfo(const InfoOptions& options) {
  std::ostringstream out, err;
  const int code = RunInfoCommand(options, out, err);
  return {code, out.str(), err.str()};
}

class InfoCommandTest : public ::testing::Test {
 protected:
  // A picture whose texts hold Windows-1252 bytes: e-acute in the make, and the degree sign of
  // the Orientation map.
  std::string Cp1252Picture() {
    test::TiffBuilder tiff;
    tiff.Add(0, tiff.Ascii(0x010F, "Caf\xE9")).Add(0, tiff.Ascii(0x0110, "X1"));
    tiff.Add(0, tiff.Short(0x0112, {3}));
    folder_.Write("caf\xC3\xA9.jpg", test::Jpeg({{0xE1, test::ExifPayload(tiff.Build())},
                                                 {0xFE, "Note: d\xE9j\xE0 vu"}}));
    return folder_ / "caf\xC3\xA9.jpg";
  }

  test::ProcessStateGuard guard_;
  test::ScopedLocale locale_{"C"};
  test::TempFolder folder_;
};

TEST_F(InfoCommandTest, TextShowsTheSummaryAndTags) {
  const Output result = RunInfo({{Fixture("Canon_40D.jpg"), Cp1252Picture()}, true, false});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
  for (const char* line :
       {"File Name: Canon_40D.jpg\n", "Photo Date: 2008:05:30 15:56:01\n",
        "Make (Model): Canon (Canon EOS 40D)\n", "Dimensions: 100 x 68\n",
        "Exposure Time: 1/160 sec\n", "FNumber: F7.1\n", "ISO: 100\n", "Flash: Yes\n",
        "Flash = On, forced\n", "ExposureTime = 1/160 sec\n", "\nFile Name: caf\xC3\xA9.jpg\n",
        "Make (Model): Caf\xC3\xA9 (X1)\n", "Orientation = Rotated 180\xC2\xB0\n",
        "Comments: d\xC3\xA9j\xC3\xA0 vu\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
}

TEST_F(InfoCommandTest, JsonHoldsOneObjectPerReadableFile) {
  folder_.Write("notes.txt", "plain text");
  folder_.Write("bad\xFFname.jpg", test::Jpeg({{0xFE, "only a comment"}}));
  const Output result = RunInfo({{Cp1252Picture(), folder_ / "missing.jpg", folder_ / "notes.txt",
                                  folder_ / "bad\xFFname.jpg", folder_.Path()},
                                 false,
                                 true});
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("missing.jpg: No such file or directory\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(folder_.Path() + ": Is a directory\n"), std::string::npos)
      << result.err;
  const nlohmann::json all = nlohmann::json::parse(result.out);
  ASSERT_EQ(all.size(), 3u);

  const nlohmann::json& picture = all[0];
  EXPECT_EQ(picture["file"], folder_ / "caf\xC3\xA9.jpg");
  EXPECT_EQ(picture["error"], "<none>");
  EXPECT_EQ(picture["summary"]["Make (Model)"], "Caf\xC3\xA9 (X1)");
  EXPECT_EQ(picture["summary"]["Dimensions"], "0 x 0");
  EXPECT_FALSE(picture["summary"].contains("Comments"));
  EXPECT_EQ(picture["comment"], "Note: d\xC3\xA9j\xC3\xA0 vu");
  EXPECT_EQ(
      picture["tags"][2],
      (nlohmann::json{{"id", 274}, {"name", "Orientation"}, {"display", "Rotated 180\xC2\xB0"}}));

  EXPECT_EQ(all[1]["error"], "Not an EXIF file");
  EXPECT_TRUE(all[1]["summary"].empty());
  EXPECT_TRUE(all[1]["tags"].empty());
  EXPECT_EQ(all[2]["file"], folder_ / "bad\xEF\xBF\xBDname.jpg");
  EXPECT_EQ(all[2]["error"], "<none>");
  EXPECT_EQ(all[2]["comment"], "only a comment");
}

TEST_F(InfoCommandTest, MakerNoteLinesFollowTheSummary) {
  const test::TiffBuilder tiff;
  const std::string note =
      tiff.MakerNote("", {tiff.Ascii(0x0009, "Caf\xE9")}, test::kMakerNoteOffset);
  folder_.Write("owner.jpg", test::Jpeg({{0xE1, test::ExifPayload(test::MakerNoteTiff(
                                                    {"Canon", "EOS", "0220", note, false}))}}));
  const std::vector<std::string> files = {Fixture("NikonD70.jpg"), Fixture("Pentax.jpg"),
                                          folder_ / "owner.jpg"};

  InfoOptions options{files};
  options.makerNote = true;
  const Output text = RunInfo(options);
  EXPECT_EQ(text.code, 0);
  const std::size_t maker = text.out.find("\nMaker: NIKON CORPORATION\nFamily ID = \"0210\"\n");
  ASSERT_NE(maker, std::string::npos) << text.out;
  EXPECT_EQ(text.out.rfind("\nFlash: ", maker), text.out.rfind('\n', maker - 1)) << text.out;
  for (const char* line :
       {"\nLens information = 18.0-70.0(mm)  F3.5-F4.5\n", "\nColor Mode = Mode 2 (Adobe RGB)\n",
        "\nMaker: Canon\nOwnerName = \"Caf\xC3\xA9\"\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_EQ(text.out.find("Maker: PENTAX"), std::string::npos) << text.out;

  options.json = true;
  const nlohmann::json all = nlohmann::json::parse(RunInfo(options).out);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["maker"], "NIKON CORPORATION");
  const std::vector<std::string> lines = all[0]["maker_note"];
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Family ID = \"0210\"");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lens information = 18.0-70.0(mm)  F3.5-F4.5"),
            lines.end());
  EXPECT_EQ(all[1]["maker"], "");
  EXPECT_EQ(all[1]["maker_note"], nlohmann::json::array());
  EXPECT_EQ(all[2]["maker_note"], (nlohmann::json{"OwnerName = \"Caf\xC3\xA9\""}));

  options.makerNote = false;
  const nlohmann::json plain = nlohmann::json::parse(RunInfo(options).out);
  EXPECT_FALSE(plain[0].contains("maker"));
  EXPECT_FALSE(plain[0].contains("maker_note"));
  EXPECT_EQ(RunInfo({files}).out.find("Maker: "), std::string::npos);
}

TEST(Windows1252ToUtf8, ConvertsThePictureCodePage) {
  EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
  EXPECT_EQ(Windows1252ToUtf8("\x80 \xB0 \xE9"), "\xE2\x82\xAC \xC2\xB0 \xC3\xA9");
  EXPECT_EQ(Windows1252ToUtf8(""), "");
}

}  // namespace
}  // namespace pn::cli
