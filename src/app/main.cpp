/*
 * Hands the command line to RunPrefixNumbers and returns its exit code.
 */
#include "app/prefix_numbers.h"

int main(int argc, char** argv) {
  return pn::app::RunPrefixNumbers(argc, argv);
}
