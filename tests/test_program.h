#ifndef MAVIK_TESTS_TEST_PROGRAM_H_
#define MAVIK_TESTS_TEST_PROGRAM_H_

#include <memory>
#include <utility>
#include <vector>

#include "platform/clock_fake.h"
#include "platform/environment_fake.h"
#include "platform/heap_arena.h"
#include "platform/log_files_fake.h"
#include "platform/program_end_fake.h"
#include "platform/program_runner_fake.h"
#include "platform/read_files_fake.h"
#include "platform/supervisor_notify_fake.h"
#include "platform/terminal_fake.h"
#include "program/program.h"

namespace mavik {

/// A whole program on fakes: every test gets its own, so nothing leaks
/// between tests. Reach the fakes by name and the state through program.
/// A test that wants one real service puts it in place of its fake with
/// Use; the fake stays, unused.
struct TestProgram {
  FakeClock clock;
  FakeEnvironment environment;
  ArenaHeap heap;
  FakeReadFiles read_files;
  FakeLogFiles log_files;
  FakeProgramRunner runner;
  FakeTerminal terminal{clock};
  FakeProgramEnd end;
  FakeSupervisorNotify supervisor;

 private:
  // The services put in place, let go last first (a runner asks the end put
  // in before it). Before the platform and the program, to outlive both.
  struct Kept {
    ~Kept() {
      while (!all.empty()) all.pop_back();
    }
    std::vector<std::shared_ptr<void>> all;
  };
  Kept kept_;

 public:
  Platform platform = Fakes();
  Program program{platform};

  /// Puts service in place of its fake, for the rest of the test, and keeps
  /// it; gives it back for the test's own use.
  template <typename Service>
  Service& Use(std::unique_ptr<Service> service) {
    Service& used = *service;
    SlotOf(static_cast<Service*>(nullptr)) = &used;
    kept_.all.push_back(std::move(service));
    return used;
  }

 private:
  Platform Fakes() {
    Platform p;
    p.clock = &clock;
    p.program_path = "/opt/mavik/mavik";
    p.environment = &environment;
    p.heap = &heap;
    p.read_files = &read_files;
    p.log_files = &log_files;
    p.runner = &runner;
    p.terminal = &terminal;
    p.end = &end;
    p.supervisor = &supervisor;
    return p;
  }
  Clock*& SlotOf(Clock*) { return platform.clock; }
  Environment*& SlotOf(Environment*) { return platform.environment; }
  Heap*& SlotOf(Heap*) { return platform.heap; }
  ReadFiles*& SlotOf(ReadFiles*) { return platform.read_files; }
  LogFiles*& SlotOf(LogFiles*) { return platform.log_files; }
  ProgramRunner*& SlotOf(ProgramRunner*) { return platform.runner; }
  Terminal*& SlotOf(Terminal*) { return platform.terminal; }
  ProgramEnd*& SlotOf(ProgramEnd*) { return platform.end; }
  ConfigWatch*& SlotOf(ConfigWatch*) { return platform.config_watch; }
  SupervisorNotify*& SlotOf(SupervisorNotify*) { return platform.supervisor; }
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
