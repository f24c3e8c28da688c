#ifndef MAVIK_TESTS_TEST_PROGRAM_H_
#define MAVIK_TESTS_TEST_PROGRAM_H_

#include "platform/clock_fake.h"
#include "platform/environment_fake.h"
#include "platform/heap_arena.h"
#include "platform/log_files_fake.h"
#include "platform/program_end_fake.h"
#include "platform/program_path_fake.h"
#include "platform/program_runner_fake.h"
#include "platform/read_files_fake.h"
#include "platform/terminal_fake.h"
#include "program/program.h"

namespace mavik {

/// A whole program on fakes: every test gets its own, so nothing leaks
/// between tests. Reach the fakes by name and the state through program.
struct TestProgram {
  FakeClock clock;
  FakeProgramPath program_path;
  FakeEnvironment environment;
  ArenaHeap heap;
  FakeReadFiles read_files;
  FakeLogFiles log_files;
  FakeProgramRunner runner;
  FakeTerminal terminal{clock};
  FakeProgramEnd end;
  Platform platform{&clock,     &program_path, &environment, &heap, &read_files,
                    &log_files, &runner,       &terminal,    &end};
  Program program{platform};
};

/// Runs body and gives the exit code with which it ended the program, or -1
/// when it returned.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const ProgramTerminated& t) {
    return t.code;
  }
  return -1;
}

}  // namespace mavik

#endif  // MAVIK_TESTS_TEST_PROGRAM_H_
