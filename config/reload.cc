/*
 * Reads the configuration a second time into a store of its own while the running one is kept, and
 * lists the files it names. What NoteMainFiles found earlier decides whether
 * ReadConfigurationAgain requires the text main file.
 */
#include "config/reload.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "config/startup.h"
#include "program/store_access.h"
#include "support/configuration_keys.h"

namespace mavik {

namespace {

// Any failed open counts as absent, a denied one too.
bool Opens(Program& program, const ShortString& name) {
  ReadFiles& files = *program.platform.read_files;
  const int handle = files.OpenRead(name.str());
  if (handle < 0) return false;
  files.Close(handle);
  return true;
}

// Keeps the order of first mention; names are compared as spelled.
void AddOnce(std::vector<std::string>& files, std::string name) {
  if (name.empty()) return;
  if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(std::move(name));
}

}  // namespace

ShortString CompiledMainFileName(Program& program) {
  return CompiledMainFileName(ShortString(program.platform.program_path));
}

ShortString TextMainFileName(Program& program) { return CompiledMainFileName(program) + "g"; }

void NoteMainFiles(Program& program) {
  program.reload.compiled_main_there = Opens(program, CompiledMainFileName(program));
  program.reload.text_main_there = Opens(program, TextMainFileName(program));
}

bool ReadConfigurationAgain(Program& program, BlockList& fresh) {
  ReloadState& reload = program.reload;
  // A failure left from an earlier reload would make the readers give up at once.
  reload.failed = false;
  reload.failed_file.Clear();
  reload.failure.Clear();
  reload.text_main_required = reload.text_main_there ? TextMainFileName(program) : ShortString();
  // The readers write to the program's store and look up what they have
  // read there (include, load): the fresh store stands in for the read.
  std::swap(program.store, fresh);
  reload.reading = true;
  FindConfiguration(program);
  reload.reading = false;
  // Reached after a failed read too, since quiet failures return instead of ending the program.
  std::swap(program.store, fresh);
  return !reload.failed;
}

std::vector<std::string> ConfigurationFiles(Program& program) {
  std::vector<std::string> files;
  AddOnce(files, CompiledMainFileName(program).str());
  AddOnce(files, TextMainFileName(program).str());
  // All includes come before all loads, whatever their order in the store.
  for (const char* key : {kIncludeKey, kLoadKey}) {
    const std::int32_t n = CountKey(program, key);
    for (std::int32_t k = 1; k <= n; ++k) AddOnce(files, GetValue(program, key, k).str());
  }
  return files;
}

}  // namespace mavik
