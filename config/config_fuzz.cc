// Feeds arbitrary bytes to the configuration readers on the fakes: as the
// text main file, as the compiled main file and as a value to expand.
//
// An input is up to three parts separated by a line "%%" (a comment to the
// text reader, so seeds stay readable):
//   text main file  \n%%\n  compiled main file  \n%%\n  value to expand
// The text part is also the file "inc" and the compiled part the file "bin",
// so "include=inc" and "load=bin" entries reach the fuzzed bytes again.
// Without a second part there is no compiled main file at all.
// After the start the same files are read again as a reload reads them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/reload.h"
#include "config/startup.h"
#include "program/exit_path.h"
#include "program/store_access.h"
#include "store/block_list.h"
#include "tests/test_program.h"

namespace {

using namespace mavik;

constexpr std::string_view kSeparator = "\n%%\n";

// The next part of the input, taken off its front.
std::string_view TakePart(std::string_view& input, bool& found) {
  std::size_t at = input.find(kSeparator);
  found = at != std::string_view::npos;
  std::string_view part = input.substr(0, at);
  input = found ? input.substr(at + kSeparator.size()) : std::string_view();
  return part;
}

// A broken promise of the readers: crash loudly so the fuzzer keeps the input.
void Require(bool condition) {
  if (!condition) std::abort();
}

void RunOne(std::string_view input) {
  TestProgram t;
  t.platform.program_path = "/m/mavik";
  bool has_compiled = false;
  bool has_value = false;
  std::string_view text = TakePart(input, has_compiled);
  std::string_view compiled = TakePart(input, has_value);
  std::string_view value = input;

  t.read_files.files["/m/mavik.cfg"] = std::string(text);
  t.read_files.files["inc"] = std::string(text);
  if (has_compiled) {
    t.read_files.files["/m/mavik.cf"] = std::string(compiled);
    t.read_files.files["bin"] = std::string(compiled);
  }
  const std::size_t free_at_start = t.heap.TotalFree();

  int code = ExitCodeOf([&] {
    ConfigStartup(t.program);
    // Start-up came back: every file it opened is closed again.
    Require(t.read_files.OpenCount() == 0);
    Require(t.log_files.OpenCount() == 0);
    Require(Count(t.program.store) % 2 == 0);

    // A reload's read never ends the program and leaves nothing behind:
    // nothing shown, logged or run, every file closed, and the running
    // store as it was.
    const std::string screen = t.terminal.screen;
    const std::size_t log_calls = t.log_files.calls.size();
    const std::size_t started = t.runner.started.size();
    const std::int32_t entries = Count(t.program.store);
    NoteMainFiles(t.program);
    BlockList fresh;
    ReadConfigurationAgain(t.program, fresh);
    Require(!t.program.reload.reading);
    Require(t.read_files.OpenCount() == 0);
    Require(t.terminal.screen == screen && t.log_files.calls.size() == log_calls);
    Require(t.runner.started.size() == started);
    Require(Count(t.program.store) == entries);
    Clear(t.program, fresh);

    if (has_value) {
      ShortString raw(value);
      AppendStoreText(t.program, "FUZZ");
      AppendStoreText(t.program, raw);
      ShortString expanded = GetValue(t.program, "fuzz", 1);
      Require(expanded.size() <= ShortString::kMax);
      // The raw text as a key and as a reference name.
      GetValue(t.program, raw, CountKey(t.program, raw));
      GetValue(t.program, "echo", 1);
    }
    ExitProgram(t.program, 0);
  });
  if (code == -1) std::abort();  // ExitProgram never returns
  // The shutdown sequence of a normal end empties the store and gives back
  // every byte of the heap.
  if (code == 0) {
    Require(t.program.store.first == nullptr);
    Require(t.heap.TotalFree() == free_at_start);
  }
  Require(t.end.terminations == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
