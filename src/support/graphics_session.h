#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace pn {

// Raised when the graphics library cannot be started.
class EGDIPlus : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds the graphics library for the whole process: started when created, shut down with the
// same token when destroyed: GDI+ on Windows. No graphics library is needed on POSIX, so the
// session keeps the order of start and shutdown and does nothing else there.
class TGDIPlus {
 public:
  // Starts the library and keeps its token. Throws EGDIPlus("GDI+ Init failed [n]") when the
  // start-up returns a status n other than 0.
  TGDIPlus();
  ~TGDIPlus();
  TGDIPlus(const TGDIPlus&) = delete;
  TGDIPlus& operator=(const TGDIPlus&) = delete;

  std::uintptr_t Token() const { return token_; }

  // The library's start-up and shutdown calls; tests install stand-ins to reach the error path.
  struct Library {
    std::function<int(std::uintptr_t& token)> startup;
    std::function<void(std::uintptr_t token)> shutdown;
  };
  static void SetLibrary(Library library);

 private:
  std::uintptr_t token_ = 0;
};

}  // namespace pn
