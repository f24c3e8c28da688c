// mavik-config: checks a Mavik configuration as the waiter would read it,
// tells when each wait record fires next, writes and shows compiled files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/compiled_file.h"
#include "config/config_file.h"
#include "mavik_config/check.h"
#include "mavik_config/compiled_io.h"
#include "patterns/local_windows.h"
#include "mavik_config/next.h"
#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "patterns/civil_moment.h"
#include "platform/error_text.h"
#include "platform/native_services.h"
#include "program/program.h"

namespace mavik {
namespace {

constexpr const char* kVersion = "mavik-config 1.03";
// compile and dump are not bound by the waiter's heap: files of any size
// that the readers take.
constexpr std::size_t kToolHeap = 16 * 1024 * 1024;

constexpr const char* kHelp =
    "Usage: mavik-config COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "  check [--json] PROGRAM     read the configuration as the waiter started as PROGRAM\n"
    "                             would (PROGRAM.cf, PROGRAM.cfg, includes, loads) and\n"
    "                             report every problem; exit 0 clean, 1 warnings, 2 errors\n"
    "  next [--count N] [--from STAMP] [--json] PROGRAM\n"
    "                             the next N (default 1) firing windows of every wait\n"
    "                             record, from now or from STAMP (DD-MON-YYYY, hh:mm[:ss[.cc]])\n"
    "                             in the local time zone (TZ)\n"
    "  compile IN.cfg OUT.cf      write the compiled form of a text configuration\n"
    "  dump FILE.cf               print a compiled configuration as KEY=value lines\n"
    "\n"
    "  --help                     this text\n"
    "  --version                  the version\n"
    "\n"
    "Nothing is run and nothing is logged. See mavik-config(1) and mavik.cfg(5).\n";

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "mavik-config: %s: %s\n", what.c_str(), reason.c_str());
  std::exit(2);
}

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

struct Options {
  bool json = false;
  int count = 1;
  std::string from;
  bool has_from = false;
  std::vector<std::string> operands;
};

Options ParseOptions(const std::string& command, int argc, char** argv, bool takes_json,
                     bool takes_next) {
  Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json" && takes_json) {
      o.json = true;
    } else if ((a == "--count" || a == "--from") && takes_next) {
      if (i + 1 >= argc) Fail(a, "needs a value");
      const std::string v = argv[++i];
      if (a == "--count") {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || n < 1 || n > 10000) {
          Fail("--count " + v, "not a number from 1 to 10000");
        }
        o.count = static_cast<int>(n);
      } else {
        o.from = v;
        o.has_from = true;
      }
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      Fail(command + " " + a, "unknown option");
    } else if (a != "--") {
      o.operands.push_back(a);
    }
  }
  return o;
}

void NeedOperands(const std::string& command, const Options& o, std::size_t n, const char* which) {
  if (o.operands.size() != n) {
    Fail(command,
         std::string(o.operands.size() < n ? "missing " : "too many arguments; takes ") + which);
  }
}

int Check(int argc, char** argv) {
  const Options o = ParseOptions("check", argc, argv, true, false);
  NeedOperands("check", o, 1, "PROGRAM");
  const std::string path = o.operands[0];
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  // Called when the reading is done, or from the program end when the
  // readers stop part way (the reading never comes back then).
  const auto finish = [&](int stop_code) {
    // A stop inside the report itself only ends the program.
    quiet.end.on_end = nullptr;
    const CheckReport report = CheckConfiguration(program, quiet, record, path, stop_code);
    Write(o.json ? CheckJson(report) : CheckText(report));
    std::exit(report.ExitCode());
  };
  quiet.end.on_end = finish;
  ReadAsWaiter(program, record);
  finish(0);
  return 0;
}

int Next(int argc, char** argv) {
  const Options o = ParseOptions("next", argc, argv, true, true);
  NeedOperands("next", o, 1, "PROGRAM");
  const std::string path = o.operands[0];
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  std::int64_t from = zone->NowHundredths();
  if (o.has_from) {
    const std::optional<CivilMoment> moment = ParseStamp(o.from);
    if (!moment) Fail("--from " + o.from, "not a stamp such as \"5-JAN-2027, 03:04:05.06\"");
    from = InstantOfLocal(*zone, *moment);
  }
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  quiet.end.on_end = [&](int code) {
    Fail(path, "the configuration stops the waiter with exit code " + std::to_string(code) +
                   " (see mavik-config check)");
  };
  ReadAsWaiter(program, record);
  quiet.end.on_end = nullptr;
  const MainFiles main = MainFilesOf(path);
  for (const FileRead& f : record.files) {
    if (f.name == main.text && f.error != 0) Fail(f.name, ErrorText(f.error));
  }
  const NextReport report = ForecastRecords(program, quiet, record, *zone, from, o.count);
  Write(o.json ? NextJson(report) : NextText(report));
  return 0;
}

int Compile(int argc, char** argv) {
  const Options o = ParseOptions("compile", argc, argv, false, false);
  NeedOperands("compile", o, 2, "IN.cfg OUT.cf");
  const std::string in = o.operands[0];
  const std::string out = o.operands[1];
  std::error_code ec;
  if (in == out || std::filesystem::equivalent(in, out, ec)) {
    Fail(out, "is the input file; it is never written over");
  }
  QuietPlatform quiet("", kToolHeap);
  Program program(quiet.platform());
  ReadingRecord record;
  program.read_observer = &record;
  quiet.end.on_end = [&](int code) {
    Fail(in, code == 67 ? "too large to compile" : "cannot be read (" + std::to_string(code) + ")");
  };
  ReadConfigFile(program, ShortString(in));
  quiet.end.on_end = nullptr;
  if (!record.files.empty() && record.files[0].error != 0) {
    Fail(in, ErrorText(record.files[0].error));
  }
  const std::string error = WriteFileInPlace(out, CompiledBytes(program.store));
  if (!error.empty()) Fail(out, error);
  return 0;
}

int Dump(int argc, char** argv) {
  const Options o = ParseOptions("dump", argc, argv, false, false);
  NeedOperands("dump", o, 1, "FILE.cf");
  const std::string name = o.operands[0];
  QuietPlatform quiet("", kToolHeap);
  Program program(quiet.platform());
  ReadingRecord record;
  program.read_observer = &record;
  const auto print_entries = [&] {
    std::string text;
    for (const EntryFrom& e : record.entries) text += DumpLine(e.key, e.value) + "\n";
    for (const EntryFrom& e : record.dropped) text += DumpLine(e.key, e.value) + "\n";
    Write(text);
  };
  quiet.end.on_end = [&](int code) {
    print_entries();
    if (!record.files.empty() && record.files[0].error != 0) {
      Fail(name, ErrorText(record.files[0].error));
    }
    if (record.damage) {
      std::string what = record.damage->what;
      if (!what.empty() && what.back() == '.') what.pop_back();
      Fail(name, "damaged at offset " + std::to_string(record.damage->offset) + ": " + what);
    }
    Fail(name, code == 67 ? "too large to show" : "cannot be read (" + std::to_string(code) + ")");
  };
  LoadCompiledFile(program, ShortString(name));
  quiet.end.on_end = nullptr;
  print_entries();
  return 0;
}

}  // namespace
}  // namespace mavik

int main(int argc, char** argv) {
  using namespace mavik;
  if (argc < 2) Fail("usage", "no command; try mavik-config --help");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    Write(kHelp);
    return 0;
  }
  if (command == "--version") {
    Write(std::string(kVersion) + "\n");
    return 0;
  }
  if (command == "check") return Check(argc, argv);
  if (command == "next") return Next(argc, argv);
  if (command == "compile") return Compile(argc, argv);
  if (command == "dump") return Dump(argc, argv);
  Fail(command, "unknown command; try mavik-config --help");
}
