#pragma once

#include "window/file_number_logic.h"

namespace pn::app {

using window::AuthorAddress;
using window::CreditText;
using window::kApplicationTitle;

}  // namespace pn::app
