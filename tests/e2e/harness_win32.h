#ifndef MAVIK_TESTS_E2E_HARNESS_WIN32_H_
#define MAVIK_TESTS_E2E_HARNESS_WIN32_H_

// Real files and processes for the Windows tests: a scoped temporary folder,
// variables set for one test, and mavik.exe run with its standard streams on
// pipes and no console (so the screen channel is standard error).

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace mavik::e2e {

/// A temporary folder, removed with everything in it.
class Win32TempDir {
 public:
  Win32TempDir() {
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof base, base);
    std::string root = n > 0 && n < sizeof base ? std::string(base, n) : std::string(".\\");
    for (unsigned i = GetCurrentProcessId() * 1000u + GetTickCount() % 1000u;; ++i) {
      path_ = root + "mavik-win32-" + std::to_string(i);
      if (CreateDirectoryA(path_.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "no temporary folder in " << root;
        break;
      }
    }
  }
  ~Win32TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Win32TempDir(const Win32TempDir&) = delete;
  Win32TempDir& operator=(const Win32TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "\\" + name; }
  void Write(const std::string& name, std::string_view content) const {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  /// The file's bytes; empty when it does not exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const {
    return GetFileAttributesA(PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  std::string path_;
};

/// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    char buffer[32768];
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) {
      old_ = std::string(buffer, n);
    } else if (GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      old_ = std::string();
    }
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// The folder of the running test program, where mavik.exe is built too.
inline std::string ProgramFolder() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self(path, n < sizeof path ? n : 0);
  return self.substr(0, self.find_last_of("\\/"));
}

struct ProcessResult {
  int exit_code = -1000;  // -1000: did not end in time and was killed
  std::string out;        // standard output: the report channel
  std::string err;        // standard error: the screen channel without a console
};

/// One started process with its standard streams on pipes. Output is
/// collected by reader threads from the start; the process is killed if it
/// still runs at the end of the test.
class Win32Process {
 public:
  /// detached: without a console of its own (the screen channel is then
  /// standard error); otherwise it shares the test program's console.
  Win32Process(const std::string& command_line, const std::string& folder, bool detached = true) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read, out_write, err_write;
    if (!CreatePipe(&in_read, &in_write_, &inherit, 0) ||
        !CreatePipe(&out_read_, &out_write, &inherit, 0) ||
        !CreatePipe(&err_read_, &err_write, &inherit, 0)) {
      ADD_FAILURE() << "CreatePipe: " << GetLastError();
      return;
    }
    // Our ends stay ours.
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    std::string line = command_line;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                              detached ? DETACHED_PROCESS : 0, nullptr, folder.c_str(), &startup,
                              &process_);
    if (!started_) ADD_FAILURE() << "CreateProcess " << command_line << ": " << GetLastError();
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    out_reader_ = std::thread(&Win32Process::Drain, this, out_read_, &out_);
    err_reader_ = std::thread(&Win32Process::Drain, this, err_read_, &err_);
  }
  ~Win32Process() {
    if (started_ && exit_code_ == kRunning) Wait(0);
    CloseInput();
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    if (out_read_ != nullptr) CloseHandle(out_read_);
    if (err_read_ != nullptr) CloseHandle(err_read_);
  }
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  void Type(std::string_view keys) {
    DWORD put = 0;
    if (in_write_ != nullptr && !keys.empty()) {
      WriteFile(in_write_, keys.data(), static_cast<DWORD>(keys.size()), &put, nullptr);
    }
  }
  void CloseInput() {
    if (in_write_ != nullptr) CloseHandle(in_write_);
    in_write_ = nullptr;
  }
  /// Waits until standard output holds text; false on timeout.
  bool WaitForOut(std::string_view text, DWORD timeout_ms = 20000) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 10) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (out_.find(text) != std::string::npos) return true;
      }
      Sleep(10);
    }
    return false;
  }
  /// Waits for the end and gives the exit code; after the timeout the
  /// process is killed and the code is -1000.
  int Wait(DWORD timeout_ms = 30000) {
    if (!started_ || exit_code_ != kRunning) return exit_code_;
    if (WaitForSingleObject(process_.hProcess, timeout_ms) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_.hProcess, &code);
      exit_code_ = static_cast<int>(code);
    } else {
      TerminateProcess(process_.hProcess, 1000);
      WaitForSingleObject(process_.hProcess, INFINITE);
      exit_code_ = -1000;
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    return exit_code_;
  }
  /// What the process wrote so far; all of it once Wait has returned and
  /// its output has ended.
  ProcessResult Result() {
    CloseInput();
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    std::lock_guard<std::mutex> hold(lock_);
    return ProcessResult{exit_code_, out_, err_};
  }

 private:
  static constexpr int kRunning = -2000;

  void Drain(HANDLE pipe, std::string* into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> hold(lock_);
      into->append(buffer, got);
    }
  }

  bool started_ = false;
  int exit_code_ = kRunning;
  PROCESS_INFORMATION process_{};
  HANDLE in_write_ = nullptr, out_read_ = nullptr, err_read_ = nullptr;
  std::mutex lock_;
  std::string out_, err_;
  std::thread out_reader_, err_reader_;
};

/// Runs command_line in folder, without a console, with input on a pipe
/// (closed once written), and waits for its end.
inline ProcessResult RunProcess(const std::string& command_line, const std::string& folder,
                                const std::string& input, DWORD timeout_ms = 30000) {
  Win32Process process(command_line, folder);
  process.Type(input);
  process.CloseInput();
  process.Wait(timeout_ms);
  return process.Result();
}

/// The lines of text, without their line ends (CR LF or LF).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

/// The log lines of text cut to their program field, ':' and message field
/// (33 characters), so that stamps and memory figures drop out; other lines
/// as they are.
inline std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> messages;
  for (std::string line : Lines(text)) {
    if (line.size() > 33 && line[12] == ':' && line.find(" at ", 33) == 33) line.resize(33);
    messages.push_back(line);
  }
  return messages;
}

/// The same lines with a log line cut to its message field alone (20
/// characters, from the 14th on).
inline std::vector<std::string> LogMessageFields(const std::string& text) {
  std::vector<std::string> fields;
  for (const std::string& line : LogMessages(text)) {
    fields.push_back(line.size() >= 33 ? line.substr(13) : line);
  }
  return fields;
}

/// True when every LF of text has its CR in front, and there is at least one.
inline bool AllLinesEndInCrLf(const std::string& text) {
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i == 0 || text[i - 1] != '\r') return false;
    any = true;
  }
  return any;
}

}  // namespace mavik::e2e

#endif  // MAVIK_TESTS_E2E_HARNESS_WIN32_H_
