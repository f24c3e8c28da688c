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
#include "mavik_config/command_line.h"
#include "mavik_config/compiled_io.h"
#include "mavik_config/fleet_check.h"
#include "mavik_config/health.h"
#include "mavik_config/next.h"
#include "mavik_config/plan.h"
#include "mavik_config/quiet_platform.h"
#include "mavik_config/waiter_reading.h"
#include "patterns/civil_moment.h"
#include "patterns/local_windows.h"
#include "platform/error_text.h"
#include "platform/http_probe.h"
#include "platform/services.h"
#include "program/exit_path.h"
#include "program/program.h"
#include "support/version.h"

namespace mavik {
namespace {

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
    "  plan [--from STAMP] [--days N] [--html FILE | --text] PROGRAM\n"
    "                             every record's windows over N days (default 1) drawn\n"
    "                             for the terminal, or as a page written to FILE\n"
    "  fleet [--count N] PROGRAM  the recent windows (default 10) of every wait record\n"
    "                             from the fleet's etcd, and the member that ran each\n"
    "  compile IN.cfg OUT.cf      write the compiled form of a text configuration\n"
    "  dump FILE.cf               print a compiled configuration as KEY=value lines\n"
    "  health PROGRAM             ask the /healthz of the waiter started as PROGRAM, at\n"
    "                             the address of its metrics entry: exit 0 healthy (or\n"
    "                             no metrics entry), 1 not healthy or no answer\n"
    "\n"
    "  --help                     this text (also after a COMMAND)\n"
    "  --version                  the version\n"
    "\n"
    "Options may come before, between or after the arguments, with their value as\n"
    "--count=N or --count N, and as any unique beginning of their name; \"--\" ends\n"
    "the options, so that an argument after it may begin with '-'.\n"
    "\n"
    "Nothing is run and nothing is logged. See mavik-config(1) and mavik.cfg(5).\n";

// Flushes stdout first, so that what was printed comes before the message when both go to one
// place. std::exit does not destroy the callers' locals, so this may be called from deep inside a
// reader's end handler.
[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "mavik-config: %s: %s\n", what.c_str(), reason.c_str());
  std::exit(2);
}

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Both ways out go through finish, which exits the process: with 0 once the reading is done, or
// with the stop code from on_end. In the second case the report covers what program and record
// held at that point.
int Check(const CommandLine& o) {
  const bool json = o.Has("json");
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
    Write(json ? CheckJson(report) : CheckText(report));
    std::exit(report.ExitCode());
  };
  // Set before the reading starts, as the readers may stop at any time during it.
  quiet.end.on_end = finish;
  ReadAsWaiter(program, record);
  finish(0);
  return 0;
}

// The setup's metrics address, read as the waiter reads it, and its
// /healthz asked: for a container's health check, which has no curl.
int Health(const CommandLine& o) {
  constexpr int kAskMs = 3000;
  const std::string path = o.operands[0];
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  quiet.end.on_end = [&](int code) {
    std::fflush(stdout);
    std::fprintf(stderr, "mavik-config: %s: the configuration stops the waiter with exit code %d\n",
                 path.c_str(), code);
    std::exit(1);
  };
  ReadAsWaiter(program, record);
  quiet.end.on_end = nullptr;
  const HealthVerdict verdict = JudgeHealth(MetricsKeyValue(program), [](const HealthTarget& t) {
    return ProbeHttpStatus(t.host, t.port, "/healthz", kAskMs);
  });
  Write(verdict.line + "\n");
  return verdict.code;
}

// A number option from 1 to most.
int NumberOption(const CommandLine& o, const std::string& name, long most) {
  const std::string v = o.Value(name);
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // A stray character leaves end short of the terminator, so "3x" is refused. A number too long
  // for strtol comes back as the largest long (or the smallest) and fails the range test. The
  // limits the callers pass, 10000 and 366, fit the int returned.
  if (v.empty() || *end != '\0' || n < 1 || n > most) {
    Fail("--" + name + " " + v, "not a number from 1 to " + std::to_string(most));
  }
  return static_cast<int>(n);
}

// Called only when --from was given; a text ParseStamp does not take ends the program.
CivilMoment StampOption(const CommandLine& o) {
  const std::optional<CivilMoment> moment = ParseStamp(o.Value("from"));
  if (!moment) {
    Fail("--from " + o.Value("from"), "not a stamp such as \"5-JAN-2027, 03:04:05.06\"");
  }
  return *moment;
}

// The configuration read as the waiter would, for next and plan: a
// configuration that stops the waiter, or a main file that cannot be read,
// has no windows to tell.
void ReadForForecast(const std::string& path, QuietPlatform& quiet, Program& program,
                     ReadingRecord& record) {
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
}

NextReport ForecastOf(const std::string& path, LocalZone& zone, std::int64_t from, int count) {
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  ReadForForecast(path, quiet, program, record);
  return ForecastRecords(program, quiet, record, zone, from, count);
}

int Fleet(const CommandLine& o) {
  return ShowFleet(o.operands[0], o.Has("count") ? NumberOption(o, "count", 10000) : 10);
}

int Next(const CommandLine& o) {
  int count = 1;
  if (o.Has("count")) count = NumberOption(o, "count", 10000);
  const std::string path = o.operands[0];
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  std::int64_t from = zone->NowHundredths();
  if (o.Has("from")) from = InstantOfLocal(*zone, StampOption(o));
  QuietPlatform quiet(path);
  Program program(quiet.platform());
  ReadingRecord record;
  ReadForForecast(path, quiet, program, record);
  WriteForecast(program, quiet, record, *zone, from, count, o.Has("json"),
                [](std::string_view text) { Write(std::string(text)); });
  return 0;
}

int DrawPlan(const CommandLine& o) {
  int days = 1;
  if (o.Has("days")) days = NumberOption(o, "days", 366);
  const std::string html = o.Value("html");
  // "--html=" gives an option that is there but empty. This and the clash with --text are refused
  // before any configuration is read.
  if (o.Has("html") && html.empty()) Fail("--html", "needs a file name");
  if (o.Has("text") && o.Has("html")) Fail("plan", "--html and --text exclude each other");
  const std::string path = o.operands[0];
  std::unique_ptr<LocalZone> zone = MakeNativeLocalZone();
  // Unlike in Next, the start stays a local moment, because SpanFrom works out the span from it
  // together with the number of days; the forecast then starts at the span's from_utc.
  std::optional<CivilMoment> from = LocalMomentAt(*zone, zone->NowHundredths());
  if (o.Has("from")) from = StampOption(o);
  const PlanSpan span = SpanFrom(*zone, *from, days);
  Plan plan = GatherPlan(*zone, ForecastOf(path, *zone, span.from_utc, 1), span);
  plan.program = path;
  if (o.Has("html")) {
    // The page is built whole and renamed into place, so a failed write leaves an earlier page as
    // it was.
    const std::string error = WriteFileInPlace(html, PlanHtml(plan));
    if (!error.empty()) Fail(html, error);
    return 0;
  }
  Write(PlanText(plan, StandardOutputDrawsUnicode()));
  return 0;
}

int Compile(const CommandLine& o) {
  const std::string in = o.operands[0];
  const std::string out = o.operands[1];
  std::error_code ec;
  if (in == out || std::filesystem::equivalent(in, out, ec)) {
    Fail(out, "is the input file; it is never written over");
  }
  QuietPlatform quiet("", kToolHeap);
  // Compiling runs nothing: any file that can be read is read.
  quiet.read_files().root_rules = false;
  Program program(quiet.platform());
  ReadingRecord record;
  quiet.end.on_end = [&](int code) {
    Fail(in, code == kMemoryOrIoErrorCode ? "too large to compile"
                                          : "cannot be read (" + std::to_string(code) + ")");
  };
  ReadConfigFile(program, ShortString(in), ConfigFileRole::kFurther, &record);
  quiet.end.on_end = nullptr;
  if (!record.files.empty() && record.files[0].error != 0) {
    const FileRead& f = record.files[0];
    Fail(in, f.refusal.empty() ? ErrorText(f.error) : f.refusal);
  }
  const std::string error = WriteFileInPlace(out, CompiledBytes(program.store));
  if (!error.empty()) Fail(out, error);
  return 0;
}

int Dump(const CommandLine& o) {
  const std::string name = o.operands[0];
  QuietPlatform quiet("", kToolHeap);
  // Showing runs nothing: any file that can be read is shown.
  quiet.read_files().root_rules = false;
  Program program(quiet.platform());
  ReadingRecord record;
  const auto print_entries = [&] {
    std::string text;
    for (const EntryFrom& e : record.entries) text += DumpLine(e.key, e.value) + "\n";
    for (const EntryFrom& e : record.dropped) text += DumpLine(e.key, e.value) + "\n";
    Write(text);
  };
  quiet.end.on_end = [&](int code) {
    print_entries();
    if (!record.files.empty() && record.files[0].error != 0) {
      const FileRead& f = record.files[0];
      Fail(name, f.refusal.empty() ? ErrorText(f.error) : f.refusal);
    }
    if (record.damage) {
      std::string what = record.damage->what;
      if (!what.empty() && what.back() == '.') what.pop_back();
      Fail(name, "damaged at offset " + std::to_string(record.damage->offset) + ": " + what);
    }
    Fail(name, code == kMemoryOrIoErrorCode ? "too large to show"
                                            : "cannot be read (" + std::to_string(code) + ")");
  };
  LoadCompiledFile(program, ShortString(name), &record);
  quiet.end.on_end = nullptr;
  print_entries();
  return 0;
}

// The subcommands, with the long options and operands each takes.
struct Subcommand {
  SubcommandSpec form;
  // Called only with a line of kind kRun, whose operand count the parser has matched against form.
  // That is why the functions index operands[0] and operands[1] without a test; a change of the
  // count in the table must go with the function.
  int (*run)(const CommandLine&);
};

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> table = {
      {{"check", {{"json", false}}, 1, "PROGRAM"}, Check},
      {{"next", {{"count", true}, {"from", true}, {"json", false}}, 1, "PROGRAM"}, Next},
      {{"plan", {{"from", true}, {"days", true}, {"html", true}, {"text", false}}, 1, "PROGRAM"},
       DrawPlan},
      {{"fleet", {{"count", true}}, 1, "PROGRAM"}, Fleet},
      {{"compile", {}, 2, "IN.cfg OUT.cf"}, Compile},
      {{"dump", {}, 1, "FILE.cf"}, Dump},
      {{"health", {}, 1, "PROGRAM"}, Health},
  };
  return table;
}

}  // namespace
}  // namespace mavik

int main(int argc, char** argv) {
  using namespace mavik;
  std::vector<SubcommandSpec> specs;
  for (const Subcommand& s : Subcommands()) specs.push_back(s.form);
  const CommandLine line = ParseCommandLine(argc, argv, specs);
  switch (line.kind) {
    case CommandLine::Kind::kHelp:
      Write(kHelp);
      return 0;
    case CommandLine::Kind::kVersion:
      Write(std::string("mavik-config ") + kMavikVersion + "\n");
      return 0;
    case CommandLine::Kind::kUsageError:
      Fail(line.what, line.reason);
    case CommandLine::Kind::kRun:
      break;
  }
  for (const Subcommand& s : Subcommands()) {
    if (line.subcommand->name == std::string(s.form.name)) return s.run(line);
  }
  Fail(line.subcommand->name, "unknown command; try mavik-config --help");
}
