// A "Picture" numbering pass over real camera files: the order comes from the capture dates
// inside the pictures, not from the dates modified.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "metadata/capture_builder.h"
#include "metadata/capture_time.h"
#include "metadata/picture_builder.h"
#include "numbering/numbering_pass.h"
#include "numbering/overlay_file_system.h"
#include "numbering/pass_journal.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "platform/ui_services.h"
#include "support/process_state.h"
#include "testsupport/native.h"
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
  test::SetWriteTime(path, std::mktime(&local));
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
#ifndef _WIN32
      // Windows takes no control characters in names.
      {"d\tPhoto Date: 1990:01:01 00:00:00.jpg", "2002:01:01 00:00:00"},
      {"e\r\nPhoto Date: 1990:01:01 00:00:00.jpg", "2001:01:01 00:00:00"},
#endif
  };
  for (const auto& file : files) {
    folder.Write(file.name, test::CameraJpeg({file.taken, "Cam", "One", 10, 10, ""}));
  }
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
#ifdef _WIN32
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"1_c Dimensions: 1 x 1.jpg", "2_b Make (Model): X (Y).jpg",
                                      "3_a Photo Date: 1990:01:01 00:00:00.jpg"}));
#else
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{
                                "1_e\r\nPhoto Date: 1990:01:01 00:00:00.jpg",
                                "2_d\tPhoto Date: 1990:01:01 00:00:00.jpg",
                                "3_c Dimensions: 1 x 1.jpg",
                                "4_b Make (Model): X (Y).jpg",
                                "5_a Photo Date: 1990:01:01 00:00:00.jpg",
                            }));
#endif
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

// Passes every call on to the file system it stands on and notes, per name, which calls met it,
// reads through the files it opened included. A name in vanishing is deleted right before it is
// first opened, as if another program took it away between the listing and the reading.
class CallRecorder final : public platform::ForwardingFileSystem {
 public:
  explicit CallRecorder(platform::FileSystem& base) : ForwardingFileSystem(base) {
    platform::InstallFileSystem(this);
  }
  ~CallRecorder() override { platform::InstallFileSystem(nullptr); }
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  // The calls that met each file name, in order.
  mutable std::map<std::string, std::vector<std::string>> calls;
  std::set<std::string> vanishing;
  // Opens that failed, by name.
  mutable std::vector<std::string> failedOpens;

  bool FileExists(const std::string& path) const override {
    Note(path, "FileExists");
    return Base().FileExists(path);
  }
  bool FolderExists(const std::string& path) const override {
    Note(path, "FolderExists");
    return Base().FolderExists(path);
  }
  bool EntryExists(const std::string& path) const override {
    Note(path, "EntryExists");
    return Base().EntryExists(path);
  }
  std::optional<platform::LocalDateTime> LastWriteTime(const std::string& path) const override {
    Note(path, "LastWriteTime");
    return Base().LastWriteTime(path);
  }
  std::optional<platform::FileIdentity> Identity(const std::string& path) const override {
    Note(path, "Identity");
    return Base().Identity(path);
  }
  platform::ErrorCode OpenForReading(const std::string& path,
                                     std::unique_ptr<platform::ReadableFile>& file) const override {
    Note(path, "OpenForReading");
    if (vanishing.count(std::string(platform::FileNamePart(path))) != 0) {
      Base().DeleteFile(path);
    }
    std::unique_ptr<platform::ReadableFile> opened;
    const platform::ErrorCode failure = Base().OpenForReading(path, opened);
    if (failure != 0) {
      failedOpens.push_back(std::string(platform::FileNamePart(path)));
      return failure;
    }
    file = std::make_unique<NotedFile>(std::move(opened), calls[Name(path)]);
    return 0;
  }

 private:
  class NotedFile final : public platform::ReadableFile {
   public:
    NotedFile(std::unique_ptr<platform::ReadableFile> file, std::vector<std::string>& notes)
        : file_(std::move(file)), notes_(notes) {}
    platform::EntryKind Kind() const override { return file_->Kind(); }
    std::int64_t Size() const override { return file_->Size(); }
    std::optional<platform::LocalDateTime> LastWrite() const override { return file_->LastWrite(); }
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size,
                        platform::ErrorCode& error) override {
      notes_.push_back("ReadAt");
      return file_->ReadAt(offset, buffer, size, error);
    }

   private:
    std::unique_ptr<platform::ReadableFile> file_;
    std::vector<std::string>& notes_;
  };

  static std::string Name(const std::string& path) {
    return std::string(platform::FileNamePart(path));
  }
  void Note(const std::string& path, const char* call) const { calls[Name(path)].push_back(call); }
};

using Calls = std::vector<std::string>;

// Per file a picture pass takes the date modified for the listing's key, opens each picture
// once and reads it in one piece (these are small), then tests the file and its new name before
// renaming it. Other files are never opened.
TEST(PicturePass, EachPictureIsOpenedOnceAndReadInOnePiece) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::RecordingLabel label;
  test::TempFolder folder;
  folder.Write("a.jpg", test::CameraJpeg({"2005:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
  folder.Write("b.JPG", test::CameraJpeg({"2004:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
  folder.Write("c.txt", "notes");
  // A picture without a date, and one without EXIF data, go by their dates modified; what the
  // one read did not find is not looked for again.
  folder.Write("d.jpg", test::CameraJpeg({"", "Cam", "One", 10, 10, ""}));
  folder.Write("e.jpg", test::Jpeg({{0xFE, "a comment, no EXIF"}}));
  SetModified(folder / "c.txt", 2020, 1, 1);
  SetModified(folder / "d.jpg", 2021, 1, 1);
  SetModified(folder / "e.jpg", 2022, 1, 1);
  CallRecorder recorder(platform::NativeFileSystem());
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"1_b.JPG", "2_a.jpg", "3_c.txt", "4_d.jpg", "5_e.jpg"}));

  // The journal asks each file it records for its identity (inode, size and date), once.
  for (auto& [name, calls] : recorder.calls) {
    EXPECT_EQ(std::erase(calls, "Identity"), name.find('_') == std::string::npos ? 1u : 0u) << name;
  }
  const Calls picture = {"LastWriteTime", "OpenForReading", "ReadAt", "FileExists"};
  const std::map<std::string, Calls> expected = {{"a.jpg", picture},
                                                 {"b.JPG", picture},
                                                 {"c.txt", {"LastWriteTime", "FileExists"}},
                                                 {"d.jpg", picture},
                                                 {"e.jpg", picture},
                                                 {"1_b.JPG", {"EntryExists"}},
                                                 {"2_a.jpg", {"EntryExists"}},
                                                 {"3_c.txt", {"EntryExists"}},
                                                 {"4_d.jpg", {"EntryExists"}},
                                                 {"5_e.jpg", {"EntryExists"}}};
  for (const auto& [name, calls] : expected) {
    EXPECT_EQ(recorder.calls[name], calls) << name;
  }
}

// A named pipe or a socket called like a picture is opened without waiting and never read: the
// pass neither hangs nor stops, and numbers them by their dates modified. A picture that
// vanishes between the listing and its reading keeps the key of its date modified and is
// skipped with its number.
TEST(PicturePass, WhatCannotBeReadKeepsItsDateModified) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::RecordingLabel label;
  test::TempFolder folder;
  folder.Write("a.jpg", test::CameraJpeg({"2005:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
  folder.Write("b.jpg", test::CameraJpeg({"2001:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
  folder.Write("gone.jpg", test::CameraJpeg({"2004:06:01 00:00:00", "Cam", "One", 10, 10, ""}));
#ifdef _WIN32
  // No pipe or socket lives in a folder on Windows; the vanishing picture is the case there.
  const std::vector<std::string> specials;
  const std::vector<std::string> numbered = {"2_b.jpg", "3_a.jpg"};
#else
  const std::vector<std::string> specials = {"pipe.jpg", "socket.jpg"};
  const std::vector<std::string> numbered = {"2_b.jpg", "3_pipe.jpg", "4_socket.jpg", "5_a.jpg"};
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder / "socket.jpg";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // By date modified: the vanished picture 2000 (taken 2004), the pipe 2003, the socket 2004.
  SetModified(folder / "a.jpg", 2024, 1, 1);
  SetModified(folder / "b.jpg", 2024, 1, 1);
  SetModified(folder / "pipe.jpg", 2003, 1, 1);
  SetModified(folder / "socket.jpg", 2004, 1, 1);
#endif
  SetModified(folder / "gone.jpg", 2000, 1, 1);

  CallRecorder recorder(platform::NativeFileSystem());
  recorder.vanishing = {"gone.jpg"};
  RunNumberingPass(folder.Path(), "Picture", label, true);
#ifndef _WIN32
  ::close(listener);
#endif
  EXPECT_EQ(label.Text(), "Finished.");
  EXPECT_EQ(folder.Names(), numbered);
  for (const std::string& name : specials) {
    const Calls& calls = recorder.calls[name];
    EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenForReading"), calls.end()) << name;
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "ReadAt"), calls.end()) << name;
  }
  ASSERT_FALSE(recorder.failedOpens.empty());
  EXPECT_EQ(std::count(recorder.failedOpens.begin(), recorder.failedOpens.end(), "gone.jpg"),
            static_cast<std::ptrdiff_t>(recorder.failedOpens.size()));
}

// A dry run reads each picture under the name it has at that point of the plan, from the real
// file that name stands for: after stripping the old numbers first, it opens the same names and
// reads the same bytes as the real run, and plans the real run's renames.
TEST(PicturePass, ADryRunReadsWhatTheRealRunReads) {
  test::ProcessStateGuard guard;
  test::ScopedLocale locale("C");
  test::ScriptedUi ui;
  test::RecordingLabel label;
  test::TempFolder folder;
  const struct {
    const char* name;
    const char* taken;
    int month;  // modified in 2024, against the capture order
  } files[] = {{"1_c.jpg", "2003:01:01 00:00:00", 1},
               {"2_a.jpg", "2001:01:01 00:00:00", 3},
               {"3_b.jpg", "2002:01:01 00:00:00", 2}};
  for (const auto& file : files) {
    folder.Write(file.name, test::CameraJpeg({file.taken, "Cam", "One", 10, 10, ""}));
    SetModified(folder / file.name, 2024, file.month, 1);
  }
  const std::vector<std::string> before = folder.Names();
  const auto opened = [](CallRecorder& recorder) {
    std::vector<std::string> names;
    for (const auto& [name, calls] : recorder.calls) {
      const auto opens = std::count(calls.begin(), calls.end(), "OpenForReading");
      names.insert(names.end(), static_cast<std::size_t>(opens), name);
    }
    return names;
  };
  const std::vector<std::string> expectedOpens = {"1_c.jpg", "2_a.jpg", "3_b.jpg",
                                                  "a.jpg",   "b.jpg",   "c.jpg"};
  const std::vector<std::string> after = {"1_a.jpg", "2_b.jpg", "3_c.jpg"};

  OverlayFileSystem dryRun(platform::NativeFileSystem());
  {
    CallRecorder recorder(dryRun);
    ui.answers = {true};  // strip the old numbers first
    RunNumberingPass(folder.Path(), "Picture", label, true);
    EXPECT_EQ(recorder.failedOpens, std::vector<std::string>{});
    EXPECT_EQ(opened(recorder), expectedOpens);
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(dryRun.ListFolder(folder.Path(), entries), 0);
    std::vector<std::string> planned;
    for (const auto& entry : entries) {
      if (!entry.isFolder) {
        planned.push_back(entry.name);
      }
    }
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(planned, after);
  }
  EXPECT_EQ(folder.Names(), before) << "a dry run renames nothing";

  State().PictureInfoCache.reset();
  CallRecorder recorder(platform::NativeFileSystem());
  ui.answers = {true};
  RunNumberingPass(folder.Path(), "Picture", label, true);
  EXPECT_EQ(recorder.failedOpens, std::vector<std::string>{});
  EXPECT_EQ(opened(recorder), expectedOpens);
  EXPECT_EQ(folder.Names(), after);
}

// Asks for a stop at the pump numbered stopAt (from 1), as a signal or the window's Stop would,
// and counts the pumps.
class StopAtPump final : public platform::UiServices {
 public:
  explicit StopAtPump(int stopAt) : stopAt_(stopAt) { platform::InstallUiServices(this); }
  ~StopAtPump() override {
    platform::InstallUiServices(nullptr);
    platform::ClearStopRequest();
  }
  void ProcessMessages() override {
    if (++pumps == stopAt_) {
      platform::RequestStop(SIGTERM);
    }
  }
  bool AskYesNo(const std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string&) override {}
  int pumps = 0;

 private:
  int stopAt_;
};

// Reading a card's pictures takes long; a stop asked for meanwhile ends the pass before the next
// picture is read, and nothing has been renamed.
TEST(PicturePass, AStopWhilePicturesAreReadEndsTheReading) {
  for (const char* order : {"Picture", "Capture"}) {
    SCOPED_TRACE(order);
    test::ProcessStateGuard guard;
    test::ScopedLocale locale("C");
    test::RecordingLabel label;
    test::TempFolder folder;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
      folder.Write(name, test::CameraJpeg({"2005:01:01 00:00:00", "Cam", "One", 10, 10, ""}));
    }
    // The listing pumps once, then the reading before each picture: the stop comes before the
    // second picture.
    StopAtPump ui(3);
    EXPECT_THROW(RunNumberingPass(folder.Path(), order, label, true), EPassStopped);
    EXPECT_EQ(ui.pumps, 3);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  }
}

}  // namespace
}  // namespace pn
