// kovareg: the command line to the registry hives (README "Defining a Kova",
// doc/hive-format.md).
#include <iostream>
#include <string>
#include <vector>

#include "tools/kovareg/check.h"
#include "tools/kovareg/reg_tool.h"

#ifndef KOVA_VERSION
#define KOVA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --version is honoured only as the sole argument; otherwise it reaches ParseArguments like any
  // other word.
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "kovareg (KovaIntr) " KOVA_VERSION "\n";
    return 0;
  }
  // check is dispatched before ParseArguments, which knows only five commands, and receives the
  // remaining arguments as they stand.
  if (!args.empty() && args[0] == "check") {
    return kova::kovareg::Check({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  kova::kovareg::Options options;
  std::string error;
  // A parse failure prints the message, then the full usage text, and exits with 1.
  if (!kova::kovareg::ParseArguments(args, &options, &error)) {
    std::cerr << "kovareg: ERROR: " << error << "\n\n" << kova::kovareg::UsageText();
    return 1;
  }
  return kova::kovareg::Run(options, std::cout, std::cerr);
}
