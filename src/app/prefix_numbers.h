#pragma once

#include <QIcon>
#include <QStringList>

namespace pn::app {

class TFileNumberFrm;

// The program's one name on the desktop: its desktop entry, icon and metainfo are named after
// it, and Wayland compositors match the window to the entry by it.
inline constexpr char kDesktopFileName[] = "org.example.PrefixNumbers";

// The sizes of the window icon's pictures, in pixels (square).
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The whole desktop program: start-up, the main window until it is closed, the end of the
// process. Returns the exit code; 1 when the graphics session cannot be started, in which case
// no window is shown and the error's text goes to standard error.
int RunPrefixNumbers(int argc, char** argv);

// The icon of the program's windows, from the PNG pictures the menu shows as well.
QIcon ProgramIcon();

// Puts the first argument after the program's name (Qt's own options already taken out) into
// the folder field, as if it had been typed. Without one the field stays as it is.
void TakeFolderArgument(TFileNumberFrm& form, const QStringList& arguments);

}  // namespace pn::app
