#include "mavik_config/problem_order.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

namespace mavik {

namespace {

// (file rank, position): a file's rank is its first reading; a place of no
// file read comes after them all, and no place at all last.
using Rank = std::tuple<std::size_t, std::int64_t>;

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Rank RankOf(const std::string& place, const std::vector<FileRead>& files) {
  const std::size_t unknown = files.size();
  if (place.empty()) return {unknown + 1, 0};
  // The longest name that fits: a name may itself hold ':' or '@'.
  std::size_t best = unknown, best_length = 0;
  std::int64_t position = -1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    if (name.size() < best_length || place.compare(0, name.size(), name) != 0) continue;
    std::int64_t at = -1;
    if (place.size() == name.size()) {
      at = -1;
    } else if ((place[name.size()] == ':' || place[name.size()] == '@') &&
               AllDigits(place.substr(name.size() + 1)) && place.size() - name.size() < 19) {
      at = std::stoll(place.substr(name.size() + 1));
    } else {
      continue;
    }
    if (name.size() > best_length || best == unknown) {
      best = i;
      best_length = name.size();
      position = at;
    }
  }
  return {best, position};
}

}  // namespace

void SortProblems(std::vector<Problem>& problems, const std::vector<FileRead>& files) {
  // The first reading of each name stands for all its readings.
  std::vector<FileRead> first;
  for (const FileRead& f : files) {
    bool seen = false;
    for (const FileRead& g : first) seen = seen || g.name == f.name;
    if (!seen) first.push_back(f);
  }
  std::set<std::tuple<bool, std::string, std::string, std::string>> seen;
  std::vector<Problem> kept;
  for (Problem& p : problems) {
    if (seen.emplace(p.error, p.place, p.entry, p.message).second) kept.push_back(std::move(p));
  }
  std::stable_sort(kept.begin(), kept.end(), [&](const Problem& a, const Problem& b) {
    return RankOf(a.place, first) < RankOf(b.place, first);
  });
  problems = std::move(kept);
}

}  // namespace mavik
