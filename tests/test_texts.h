#ifndef MAVIK_TESTS_TEST_TEXTS_H_
#define MAVIK_TESTS_TEST_TEXTS_H_

// Reading what the program wrote, and building what it reads, for tests.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/compiled_file_format.h"
#include "program/program.h"
#include "store/block_list.h"

namespace mavik {

/// Every node of the store as the text it holds, in store order.
inline std::vector<std::string> StoreTexts(const Program& program) {
  std::vector<std::string> texts;
  for (const BlockNode* node = program.store.first; node != nullptr; node = node->next) {
    texts.emplace_back(reinterpret_cast<const char*>(node->data + 1), node->data[0]);
  }
  return texts;
}

/// One record of a compiled file holding one stored text.
inline std::string CompiledRecord(std::string_view text) { return TextRecord(text); }

inline std::string CompiledPair(std::string_view key, std::string_view value) {
  return CompiledRecord(key) + CompiledRecord(value);
}

inline std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

/// The 20-character message field of every log line
/// ("PROGRAM     :message...  at ..."), blanks kept; a bare line end gives "".
inline std::vector<std::string> LogFields(const std::string& log) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    fields.push_back(line.size() > 13 ? line.substr(13, 20) : "");
    start = end + 1;
  }
  return fields;
}

/// LogFields without the blanks behind each message.
inline std::vector<std::string> TrimmedLogFields(const std::string& log) {
  std::vector<std::string> fields = LogFields(log);
  for (std::string& field : fields) field = WithoutTrailingBlanks(field);
  return fields;
}

/// Messages as the log writer fits them into their field of 20: padded with
/// blanks, a longer one cut at its front behind "...". Written out here
/// rather than through the field formatting, so a fault there shows.
inline std::vector<std::string> FittedFields(std::initializer_list<const char*> messages) {
  std::vector<std::string> fields;
  for (std::string m : messages) {
    if (m.empty()) {
      fields.push_back("");
      continue;
    }
    if (m.size() > 20) m = "..." + m.substr(m.size() - 17);
    m.resize(20, ' ');
    fields.push_back(m);
  }
  return fields;
}

/// The report as lines; a log line that went to standard output (the log
/// file "" of the fake program "MAVIK") becomes "LOG " and its message.
inline std::vector<std::string> ReportLines(const std::string& report) {
  constexpr std::string_view kLogPrefix = "MAVIK       :";
  std::vector<std::string> lines;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kLogPrefix, 0) == 0) {
      line = "LOG " + WithoutTrailingBlanks(line.substr(kLogPrefix.size(), 20));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace mavik

#endif  // MAVIK_TESTS_TEST_TEXTS_H_
