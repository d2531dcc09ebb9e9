#include "cli/prefixnum.h"
#include "platform/arguments.h"

#ifdef _WIN32
// The wide entry point (-municode): every name reaches the tool, not only the ANSI code page's.
int wmain(int argc, wchar_t** argv) {
  return pn::cli::RunPrefixNum(pn::platform::ProgramArguments(argc, argv));
}
#else
int main(int argc, char** argv) {
  return pn::cli::RunPrefixNum(pn::platform::ProgramArguments(argc, argv));
}
#endif
