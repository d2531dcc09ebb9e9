// A "Picture" numbering pass over real camera files: the order comes from the capture dates
// inside the pictures, not from the dates modified.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "metadata/capture_builder.h"
#include "metadata/capture_time.h"
#include "metadata/picture_builder.h"
#include "numbering/numbering_pass.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn {
namespace {

std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("PN_FIXTURES");
  return std::string(root != nullptr ? root : "tests/fixtures") + "/jpeg/" + name;
}

void SetModified(const std::string& path, int year, int month, int day) {
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(PicturePass, CaptureDatesDecideTheOrder) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::ScriptedUi ui;
  test::RecordingLabel label;
  test::TempFolder folder;
  struct File {
    std::string name;
    std::string fixture;  // empty: bytes below
    std::string bytes;
    int modified[3];
  };
  test::CameraFacts zero{"0000:00:00 00:00:00", "Cam", "Zero", 10, 10, ""};
  test::CameraFacts blank{"    :  :     :  :  ", "Cam", "Blank", 10, 10, ""};
  test::CameraFacts none{"", "Cam", "None", 10, 10, ""};
  // Some cameras pad the date with a second NUL; the date still counts.
  test::CameraFacts twoNuls{std::string("2000:01:01 09:00:00\0\0", 21), "Cam", "Nul", 10, 10, ""};
  // Dates modified run opposite to the capture dates; the files without a usable capture date
  // sort among the pictures by their dates modified.
  const File files[] = {
      {"a_canon.jpg", "Canon.jpg", "", {2024, 1, 1}},            // taken 2003-12-04
      {"b_nikon.JPG", "Nikon.jpg", "", {2024, 2, 1}},            // taken 2001-08-01
      {"c_fuji.jpg", "FujiFilm.jpg", "", {2024, 3, 1}},          // taken 2001-05-19
      {"d_casio.jpg", "Casio.jpg", "", {2024, 4, 1}},            // taken 2000-03-31
      {"e_olympus.jpg", "Olympus.jpg", "", {2024, 5, 1}},        // taken 1999-12-06
      {"f_zero.jpg", "", test::CameraJpeg(zero), {2000, 6, 1}},  // an unknown date of zeros
      {"g_notes.png", "", "not a picture", {2002, 1, 1}},
      {"h_none.jpg", "", test::CameraJpeg(none), {2002, 6, 1}},
      {"i_blank.jpg", "", test::CameraJpeg(blank), {2003, 6, 1}},
      {"j_nuls.jpg", "", test::CameraJpeg(twoNuls), {2024, 6, 1}},  // taken 2000-01-01
  };
  for (const File& file : files) {
    if (file.fixture.empty()) {
      folder.Write(file.name, file.bytes);
    } else {
      std::filesystem::copy_file(FixturePath(file.fixture), folder / file.name);
    }
    SetModified(folder / file.name, file.modified[0], file.modified[1], file.modified[2]);
  }
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"01_e_olympus.jpg", "02_j_nuls.jpg", "03_d_casio.jpg",
                                      "04_f_zero.jpg", "05_c_fuji.jpg", "06_b_nikon.JPG",
                                      "07_g_notes.png", "08_h_none.jpg", "09_i_blank.jpg",
                                      "10_a_canon.jpg"}));
}

// A file named like a summary label, or with a TAB or CR LF in its name, is ordered by its own
// capture date, not by a date its name seems to hold.
TEST(PicturePass, NamesHoldingLabelsKeepTheirCaptureDates) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::RecordingLabel label;
  test::TempFolder folder;
  const struct {
    const char* name;
    const char* taken;
  } files[] = {
      {"a Photo Date: 1990:01:01 00:00:00.jpg", "2005:01:01 00:00:00"},
      {"b Make (Model): X (Y).jpg", "2004:01:01 00:00:00"},
      {"c Dimensions: 1 x 1.jpg", "2003:01:01 00:00:00"},
      {"d\tPhoto Date: 1990:01:01 00:00:00.jpg", "2002:01:01 00:00:00"},
      {"e\r\nPhoto Date: 1990:01:01 00:00:00.jpg", "2001:01:01 00:00:00"},
  };
  for (const auto& file : files) {
    folder.Write(file.name, test::CameraJpeg({file.taken, "Cam", "One", 10, 10, ""}));
  }
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{
                                "1_e\r\nPhoto Date: 1990:01:01 00:00:00.jpg",
                                "2_d\tPhoto Date: 1990:01:01 00:00:00.jpg",
                                "3_c Dimensions: 1 x 1.jpg",
                                "4_b Make (Model): X (Y).jpg",
                                "5_a Photo Date: 1990:01:01 00:00:00.jpg",
                            }));
}

// "Picture" reads JPEG files only: a .jpg that holds a HEIF picture is ordered by its date
// modified, though the capture order reads a date inside it.
TEST(PicturePass, AJpgHoldingHeifIsOrderedByItsDateModified) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::RecordingLabel label;
  test::TempFolder folder;
  folder.Write("a_heif.jpg", test::Heif({.dateTimeOriginal = "2001:01:01 00:00:00"}));
  folder.Write("b_jpeg.jpg", test::CameraJpeg({"2005:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
  SetModified(folder / "a_heif.jpg", 2010, 1, 1);
  SetModified(folder / "b_jpeg.jpg", 2000, 1, 1);
  ASSERT_TRUE(ReadCaptureTime(folder / "a_heif.jpg").has_value());
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"1_b_jpeg.jpg", "2_a_heif.jpg"}));
}

}  // namespace
}  // namespace pn
