/*
 * Starts the program by passing its instance handle to RunPrefixNumbers, whose result becomes the
 * exit code.
 */
#include "app_win32/prefix_numbers_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return pn::app_win32::RunPrefixNumbers(instance);
}
