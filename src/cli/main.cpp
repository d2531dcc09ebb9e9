#include "cli/prefixnum.h"

int main(int argc, char** argv) {
  return pn::cli::RunPrefixNum(argc, argv);
}
