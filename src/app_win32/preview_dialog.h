#pragma once

#include <string>
#include <vector>

#include "app_win32/win32_api.h"
#include "platform/ui_services.h"

namespace pn::app_win32 {

// The control identifiers of the preview dialog: Rename is IDOK, Cancel IDCANCEL.
inline constexpr int kPreviewSummaryId = 200;
inline constexpr int kPreviewListId = 201;
// The preview dialog's window class, by which tests find it.
inline constexpr wchar_t kPreviewClass[] = L"PrefixNumbersPreview";

// Lists the planned pass over folder, one row per file in a virtual list view (its rows are
// drawn as they come into view, so tens of thousands open at once), modal over owner (nullptr
// for none). Rename (Enter) answers true, Cancel, Escape or closing false.
bool ShowPreviewDialog(HWND owner, const std::string& folder,
                       const std::vector<platform::PreviewRow>& rows);

}  // namespace pn::app_win32
