/*
 * Runs program launching and mail sending against the real Windows process, registry and clipboard
 * calls. The first test plants stub programs, starts the Explorer and asks the system which image
 * is running. The second hides the mail registration while a request is sent, then reads the
 * clipboard and the recorded error. Both change state shared beyond the test, so the order of
 * setting up and putting back matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app_win32/win32_api.h"
#include "app_win32/win32_test_support.h"
#include "app_win32/win32_ui.h"
#include "platform/launch.h"
#include "shell/launch.h"
#include "testsupport/native.h"
#include "testsupport/temp_folder.h"
#include "testsupport/test_doubles.h"

namespace pn::app_win32 {
namespace {

using namespace std::chrono_literals;

// The returned length leaves out the terminating null, so it sizes the string exactly. A separator
// is added only where missing: "C:\Windows" gives "C:\Windows\explorer.exe", while a drive root
// "C:\" gives "C:\explorer.exe".
std::wstring ExplorerIn(UINT (*folderOf)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = folderOf(folder, MAX_PATH);
  std::wstring path(folder, length);
  return path + (path.back() == L'\\' ? L"" : L"\\") + L"explorer.exe";
}

std::wstring WindowsFolderExplorer() {
  return ExplorerIn(&::GetWindowsDirectoryW);
}

// A program named explorer.exe in the working folder and in the folder to show must never run:
// the Explorer is the Windows folder's, by its full path.
TEST(OpenProgramOnWindows, StartsTheWindowsFoldersExplorerNeverOneBesideTheFiles) {
  test::PrepareProcess();
  pn::test::TempFolder working;
  pn::test::TempFolder shown;
  for (const pn::test::TempFolder* folder : {&working, &shown}) {
    std::filesystem::copy_file(pn::test::FsPath(PN_STUB_EXPLORER),
                               pn::test::FsPath(folder->Path() + "\\explorer.exe"));
  }
  EXPECT_EQ(platform::FileManagerProgram(), Narrow(WindowsFolderExplorer()));
  EXPECT_FALSE(platform::ExitStatusTellsFailure(platform::FileManagerProgram()));
  EXPECT_TRUE(platform::ExitStatusTellsFailure("notepad"));

  const std::filesystem::path before = std::filesystem::current_path();
  // Windows may look in the current folder for a bare program name, so this puts the stub in reach
  // of "explorer".
  std::filesystem::current_path(pn::test::FsPath(working.Path()));
  for (const std::string& program : {std::string("explorer"), platform::FileManagerProgram()}) {
    SCOPED_TRACE(program);
    platform::ProgramId id = 0;
    ASSERT_EQ(platform::OpenProgram(program, shown.Path(), id), 0);
    ASSERT_NE(id, 0);
    // The id holds a process handle as a number; it is widened to pointer size before becoming a
    // HANDLE again.
    const auto process = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(id));
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    ASSERT_TRUE(::QueryFullProcessImageNameW(process, 0, image, &size));
    // Wine runs its built-in Explorer for the Windows folder's, named from the system folder.
    EXPECT_TRUE(::lstrcmpiW(image, WindowsFolderExplorer().c_str()) == 0 ||
                ::lstrcmpiW(image, ExplorerIn(&::GetSystemDirectoryW).c_str()) == 0)
        << Narrow(image);
    ::TerminateProcess(process, 0);
    // The Explorer would stay open by itself, so it is ended first to let this wait finish.
    platform::WaitForProgram(id);
  }
  // Windows does not remove a folder that is a process's current one, so the test leaves it before
  // the temporary folders go.
  std::filesystem::current_path(before);
  // A stub started by mistake would run on its own time; the pause lets its marker file appear
  // before its absence is checked.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(
      std::filesystem::exists(pn::test::FsPath(working.Path() + "\\stub-explorer-ran.txt")));
  EXPECT_FALSE(std::filesystem::exists(pn::test::FsPath(shown.Path() + "\\stub-explorer-ran.txt")));
}

// Takes the mailto scheme's registration away for the life of the object (a copy is kept under
// the test's own key and put back).
class NoMailProgram {
 public:
  // Windows merges the user's and the machine's classes when it looks up a scheme, so both roots
  // are handled. A root that cannot be opened with full access is passed over.
  NoMailProgram() {
    for (std::size_t i = 0; i < std::size(kRoots); ++i) {
      HKEY classes = nullptr;
      if (::RegOpenKeyExW(kRoots[i], L"Software\\Classes", 0, KEY_ALL_ACCESS, &classes) !=
          ERROR_SUCCESS) {
        continue;
      }
      HKEY mailto = nullptr;
      if (::RegOpenKeyExW(classes, L"mailto", 0, KEY_READ, &mailto) == ERROR_SUCCESS) {
        HKEY copy = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kCopies[i], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &copy, nullptr);
        // A null subkey copies all values and subkeys of mailto, which must happen before the tree
        // is deleted below.
        saved_[i] = ::RegCopyTreeW(mailto, nullptr, copy) == ERROR_SUCCESS;
        ::RegCloseKey(copy);
        ::RegCloseKey(mailto);
        removed_ = ::RegDeleteTreeW(classes, L"mailto") == ERROR_SUCCESS || removed_;
      }
      ::RegCloseKey(classes);
    }
  }
  ~NoMailProgram() {
    for (std::size_t i = 0; i < std::size(kRoots); ++i) {
      if (!saved_[i]) {
        continue;
      }
      HKEY copy = nullptr;
      HKEY mailto = nullptr;
      // The copy is opened first, so if it is gone no empty mailto key is created in its place.
      if (::RegOpenKeyExW(HKEY_CURRENT_USER, kCopies[i], 0, KEY_READ, &copy) == ERROR_SUCCESS &&
          ::RegCreateKeyExW(kRoots[i], L"Software\\Classes\\mailto", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &mailto, nullptr) == ERROR_SUCCESS) {
        ::RegCopyTreeW(copy, nullptr, mailto);
      }
      ::RegCloseKey(mailto);
      ::RegCloseKey(copy);
      ::RegDeleteTreeW(HKEY_CURRENT_USER, kCopies[i]);
    }
  }
  // A second object would put the same registration back again from a copy already deleted.
  NoMailProgram(const NoMailProgram&) = delete;
  NoMailProgram& operator=(const NoMailProgram&) = delete;

 private:
  // One index ties together a root, its copy's key and its saved_ flag, so the three arrays must
  // keep the same order and length.
  inline static const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  static constexpr const wchar_t* kCopies[] = {L"Software\\PrefixNumbersTest\\user mailto",
                                               L"Software\\PrefixNumbersTest\\machine mailto"};
  bool saved_[2] = {false, false};
  bool removed_ = false;
};

TEST(SendEmailOnWindows, WithoutAMailProgramTheRequestGoesToTheClipboardWithCode31) {
  test::PrepareProcess();
  pn::test::ScriptedUi ui;
  Win32Clipboard clipboard;
  shell::InstallClipboard(&clipboard);
  // Known text goes in first, so finding the request later proves that SendEmail put it there.
  Win32Clipboard{}.SetText("something else");
  {
    // The inner block puts the registration back before the checks, so a failing one cannot leave
    // it removed.
    NoMailProgram noMail;
    shell::SendEmail("PrefixNumbers", "prefixnumbers@example.org");
  }
  // The installed pointer refers to a local object, so it is cleared before that object ends.
  shell::InstallClipboard(nullptr);
  const std::string request = shell::MailRequest("PrefixNumbers", "prefixnumbers@example.org");
  EXPECT_EQ(ClipboardText(), request);
  // This check stops the test on failure, as the next one reads the first element.
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], "Unable to send a note as an attempt to process \"" + request +
                              "\" gave an error code of 31\r\nThe email has been copied to the "
                              "clipboard for your use.");
}

}  // namespace
}  // namespace pn::app_win32
