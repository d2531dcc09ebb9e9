#include <gtest/gtest.h>

#include <thread>

#include "app_win32/file_number_window.h"
#include "app_win32/win32_api.h"
#include "app_win32/win32_test_support.h"
#include "testsupport/temp_folder.h"
#include "window/file_number_logic.h"

namespace pn::app_win32 {
namespace {

using namespace std::chrono_literals;

// PrefixNumbers.exe itself, started with commandLine's arguments, for the life of the object.
class StartedProgram {
 public:
  explicit StartedProgram(const std::wstring& arguments) {
    std::wstring line = L"\"" + Widen(PN_WIN32_PROGRAM) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process_) != FALSE;
    if (started_) {
      ::CloseHandle(process_.hThread);
    }
  }
  ~StartedProgram() {
    if (started_) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.hProcess, 1);
      }
      ::CloseHandle(process_.hProcess);
    }
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return started_; }

  // Its visible top-level window of windowClass (and title, when one is given), waited for up
  // to 20 s; nullptr when none came.
  HWND WindowOf(const wchar_t* windowClass, const wchar_t* title = nullptr) const {
    for (int i = 0; i < 400; ++i) {
      for (HWND window = ::FindWindowW(windowClass, title); window != nullptr;
           window = ::FindWindowExW(nullptr, window, windowClass, title)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process_.dwProcessId && ::IsWindowVisible(window)) {
          return window;
        }
      }
      // The program's start sends messages to this process's windows (the activation's): they
      // are answered meanwhile.
      test::Pump(50ms);
    }
    return nullptr;
  }

  // Its exit code once it has ended, within 20 s; -1 when it has not.
  int ExitCode() const {
    if (::WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) {
      return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(PrefixNumbersProgram, TakesTheFolderNamedOnItsCommandLineAndEndsWhenClosed) {
  pn::test::TempFolder folder;
  StartedProgram program(L"\"" + Widen(folder.Path()) + L"\"");
  ASSERT_TRUE(program.Started());
  const HWND window = program.WindowOf(L"PrefixNumbersWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WindowText(window), window::kWindowTitle);
  const HWND field = ::GetDlgItem(window, kFolderNameId);
  // The window shows before its first messages are through: asked again until it answers.
  std::string folderText;
  for (int i = 0; i < 100 && folderText.empty(); ++i) {
    wchar_t text[MAX_PATH] = {};
    DWORD_PTR length = 0;
    if (::SendMessageTimeoutW(field, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text),
                              SMTO_NORMAL, 200, &length) != 0) {
      folderText = Narrow(text);
    }
    test::Pump(50ms);
  }
  EXPECT_EQ(folderText, folder.Path());
  RECT client{};
  ::GetClientRect(window, &client);
  const UINT dpi = ::GetDpiForWindow(window);
  EXPECT_EQ(client.right, Scaled(window::kClientWidth, dpi));
  EXPECT_EQ(client.bottom, Scaled(window::kClientHeight, dpi));
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}

TEST(PrefixNumbersProgram, HelpShowsTheUsageInABoxAndNoWindow) {
  for (const wchar_t* help : {L"--help", L"/?"}) {
    SCOPED_TRACE(Narrow(help));
    StartedProgram program(help);
    ASSERT_TRUE(program.Started());
    const HWND box = program.WindowOf(L"#32770", Widen(window::kApplicationTitle).c_str());
    ASSERT_NE(box, nullptr);
    // The box's text is its static control, 0xFFFF.
    EXPECT_EQ(WindowText(::GetDlgItem(box, 0xFFFF)), window::UsageText("PrefixNumbers"));
    EXPECT_EQ(::FindWindowW(L"PrefixNumbersWindow", nullptr), nullptr);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

TEST(PrefixNumbersProgram, CarriesItsIconAtEverySizeAndItsVersion) {
  const HMODULE program =
      ::LoadLibraryExW(Widen(PN_WIN32_PROGRAM).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  for (const int size : {16, 24, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const auto icon =
        static_cast<HICON>(::LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    // Each size is a picture of its own, not one scaled.
    EXPECT_EQ(bitmap.bmWidth, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
  const HRSRC version = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(version, nullptr);
  const void* data = ::LockResource(::LoadResource(program, version));
  ASSERT_NE(data, nullptr);
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(nullptr);
  // The fixed part follows the block's header: its signature marks it.
  const auto* bytes = static_cast<const unsigned char*>(data);
  const DWORD size = ::SizeofResource(program, version);
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    const auto* candidate = reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + at);
    if (candidate->dwSignature == VS_FFI_SIGNATURE) {
      fixed = candidate;
      break;
    }
  }
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), PN_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), PN_VERSION_MINOR);
  ::FreeLibrary(program);
}

}  // namespace
}  // namespace pn::app_win32
