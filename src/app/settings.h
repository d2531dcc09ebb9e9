#pragma once

namespace pn::app {

// The title of the program's message boxes.
inline constexpr char kApplicationTitle[] = "Prefix Numbers";

// The status label's text until the first change of the folder field or the action.
inline constexpr char CreditText[] = "Free software: numbers the files of a folder in any order.";

// Where the e-mail action writes to.
inline constexpr char AuthorAddress[] = "prefixnumbers@example.org";

// The program that opens a folder in the desktop's file manager.
inline constexpr char kFileManagerLauncher[] = "xdg-open";

}  // namespace pn::app
