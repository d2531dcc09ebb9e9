#pragma once

#include <windows.h>

// The control identifiers of the folder picker, for whoever drives it by messages.
inline constexpr int kPickerLabelId = 1001;
inline constexpr int kPickerFoldersId = 1002;
inline constexpr int kPickerDrivesId = 1003;
inline constexpr int kPickerOkId = 1004;

// Shows the folder picker modally over owner (nullptr for none). It starts from
// State().SelectedFolder and leaves the chosen folder there: the folder opened in the list when
// OK is pressed, or an empty text when the dialog closes with no entry of the list selected.
// The dialog is made at the first call and kept, hidden, for the next, with its drive list and
// size. Runs its own message loop until the dialog closes; a WM_QUIT that arrives meanwhile
// closes it and is posted again for the caller's loop. When the dialog cannot be made (no
// window station or display), returns at once with State().SelectedFolder as it was.
void ShowWin32FolderPicker(HWND owner);

// The picker's dialog window; nullptr before the first ShowWin32FolderPicker.
HWND Win32FolderPickerWindow();
