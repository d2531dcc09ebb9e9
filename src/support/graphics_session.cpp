/*
 * Ties the graphics library's start and shutdown to the life of a TGDIPlus object, through a
 * replaceable pair of calls kept in one function-local static.
 */
#include "support/graphics_session.h"

#include <string>

#include "platform/graphics.h"

namespace pn {
namespace {

TGDIPlus::Library NativeLibrary() {
  return {platform::StartGraphics, platform::StopGraphics};
}

TGDIPlus::Library& Installed() {
  static TGDIPlus::Library library = NativeLibrary();
  return library;
}

}  // namespace

TGDIPlus::TGDIPlus() {
  const int status = Installed().startup(token_);
  // After this throw the destructor does not run, so a failed start is not followed by a shutdown.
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
