#include "support/graphics_session.h"

#include <string>

namespace pn {
namespace {

TGDIPlus::Library NativeLibrary() {
  // POSIX has no graphics-plus library: start-up always succeeds and shutdown has nothing to do.
  return {[](std::uintptr_t& token) {
            token = 1;
            return 0;
          },
          [](std::uintptr_t) {}};
}

TGDIPlus::Library& Installed() {
  static TGDIPlus::Library library = NativeLibrary();
  return library;
}

}  // namespace

TGDIPlus::TGDIPlus() {
  const int status = Installed().startup(token_);
  if (status != 0) {
    throw EGDIPlus("GDI+ Init failed [" + std::to_string(status) + "]");
  }
}

TGDIPlus::~TGDIPlus() {
  Installed().shutdown(token_);
}

void TGDIPlus::SetLibrary(Library library) {
  Installed() = library.startup ? std::move(library) : NativeLibrary();
}

}  // namespace pn
