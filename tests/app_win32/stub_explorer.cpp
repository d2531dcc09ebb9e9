// Stands for a program that a download or a picture card brings along under the name
// explorer.exe: were it started, it would leave this file in its working folder and its own.
#include <cstdio>
#include <string>

int main(int, char** argv) {
  if (std::FILE* file = std::fopen("stub-explorer-ran.txt", "w")) {
    std::fclose(file);
  }
  std::string own = argv[0];
  own = own.substr(0, own.find_last_of("\\/") + 1) + "stub-explorer-ran.txt";
  if (std::FILE* file = std::fopen(own.c_str(), "w")) {
    std::fclose(file);
  }
  return 0;
}
