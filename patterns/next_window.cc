#include "patterns/next_window.h"

#include <algorithm>
#include <cstddef>

namespace mavik {

namespace {

constexpr int kYear = static_cast<int>(StampField::kYear);
constexpr int kMonth = static_cast<int>(StampField::kMonth);
constexpr int kDay = static_cast<int>(StampField::kDay);

// A moment as its fields, from the hundredths (0) up to the year (6).
struct Fields {
  int v[kFieldCount];
};

Fields FieldsOf(const CivilMoment& m) {
  return {{m.hundredths, m.second, m.minute, m.hour, m.day, m.month, m.year}};
}

CivilMoment MomentOf(const Fields& f) {
  return {f.v[6], f.v[5], f.v[4], f.v[3], f.v[2], f.v[1], f.v[0]};
}

int Lowest(int field) { return field == kDay || field == kMonth || field == kYear ? 1 : 0; }

int Highest(int field, const Fields& f) {
  static constexpr int kHighest[kFieldCount] = {99, 59, 59, 23, 31, 12, kLastYear};
  if (field == kDay) return DaysInMonth(f.v[kYear], f.v[kMonth]);
  return kHighest[field];
}

bool Allows(const WaitPattern& p, int field, int value) {
  return FieldAllows(p, static_cast<StampField>(field), value);
}

void ResetBelow(Fields& f, int field) {
  for (int g = 0; g < field; ++g) f.v[g] = Lowest(g);
}

bool AnyAllowed(const WaitPattern& p, int field, int lowest, int highest) {
  return NextFieldValue(p, static_cast<StampField>(field), lowest, highest) <= highest;
}

// A field below the year that no value can fill, or a day that no allowed
// month has, fails in every year: said at once rather than found by trying
// each year up to the last.
bool FailsEveryYear(const WaitPattern& p) {
  static constexpr int kHighest[] = {99, 59, 59, 23};
  for (int field = 0; field < kDay; ++field) {
    if (!AnyAllowed(p, field, 0, kHighest[field])) return true;
  }
  if (FieldIsFree(p, StampField::kDay)) return !AnyAllowed(p, kMonth, 1, 12);
  for (int month = 1; month <= 12; ++month) {
    // 2000 is a leap year: every day a month can have.
    if (Allows(p, kMonth, month) && AnyAllowed(p, kDay, 1, DaysInMonth(2000, month))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<CivilMoment> NextMatchStart(const WaitPattern& p, const CivilMoment& from) {
  if (!SeparatorsFit(p) || FailsEveryYear(p)) return std::nullopt;
  CivilMoment start = from;
  if (start.year > kLastYear) return std::nullopt;
  if (start.year < kFirstYear) start = FirstMoment();
  if (!IsValidMoment(start)) return std::nullopt;

  // From the year down: settle each field on its first allowed value at or
  // after the current one; when a field has none left in its unit, step the
  // field above and start again from there with everything below it lowest.
  Fields f = FieldsOf(start);
  int field = kYear;
  while (field >= 0) {
    const int highest = Highest(field, f);
    int x = f.v[field];
    x = NextFieldValue(p, static_cast<StampField>(field), x, highest);
    if (x <= highest) {
      if (x != f.v[field]) {
        f.v[field] = x;
        ResetBelow(f, field);
      }
      --field;
      continue;
    }
    if (field == kYear) return std::nullopt;
    ++field;
    ++f.v[field];
    ResetBelow(f, field);
  }
  return MomentOf(f);
}

CivilMoment MatchEnd(const WaitPattern& p, const CivilMoment& start, bool* reaches_end) {
  if (reaches_end != nullptr) *reaches_end = false;
  // The fields below k are free: every value of them matches, so a run is
  // made of steps of field k, and it goes on into the next unit of the field
  // above when that unit's first moment matches too.
  int k = 0;
  while (k < kFieldCount && FieldIsFree(p, static_cast<StampField>(k))) ++k;
  const auto to_end = [&] {
    if (reaches_end != nullptr) *reaches_end = true;
    return LastMoment();
  };
  if (k == kFieldCount) return to_end();

  Fields f = FieldsOf(start);
  for (;;) {
    const int highest = Highest(k, f);
    int x = f.v[k];
    while (x < highest && Allows(p, k, x + 1)) ++x;
    if (x < highest) {
      // The first miss is field k at x + 1 with everything below it lowest.
      Fields miss = f;
      miss.v[k] = x + 1;
      ResetBelow(miss, k);
      return FromHundredths(ToHundredths(MomentOf(miss)) - 1);
    }
    // The run fills the unit of field k + 1 from here to its end.
    if (k == kYear) return to_end();
    Fields last_of_unit = f;
    last_of_unit.v[k] = highest;
    for (int g = k - 1; g >= 0; --g) last_of_unit.v[g] = Highest(g, last_of_unit);
    const CivilMoment last = MomentOf(last_of_unit);
    if (last == LastMoment()) return to_end();
    const CivilMoment next = FromHundredths(ToHundredths(last) + 1);
    if (!MatchesAt(p, next)) return last;
    f = FieldsOf(next);
  }
}

CivilMoment MatchStart(const WaitPattern& p, const CivilMoment& at, bool* reaches_begin) {
  if (reaches_begin != nullptr) *reaches_begin = false;
  // MatchEnd backwards: the fields below k are free, so the run is made of
  // steps of field k, and it goes back into the previous unit of the field
  // above when that unit's last moment matches too.
  int k = 0;
  while (k < kFieldCount && FieldIsFree(p, static_cast<StampField>(k))) ++k;
  const auto to_begin = [&] {
    if (reaches_begin != nullptr) *reaches_begin = true;
    return FirstMoment();
  };
  if (k == kFieldCount) return to_begin();
  Fields f = FieldsOf(at);
  for (;;) {
    const int lowest = Lowest(k);
    int x = f.v[k];
    while (x > lowest && Allows(p, k, x - 1)) --x;
    Fields first_of_run = f;
    first_of_run.v[k] = x;
    ResetBelow(first_of_run, k);
    const CivilMoment first = MomentOf(first_of_run);
    if (x > lowest) return first;
    // The run fills the unit of field k + 1 from its start to here.
    if (k == kYear || first == FirstMoment()) return to_begin();
    const CivilMoment previous = FromHundredths(ToHundredths(first) - 1);
    if (!MatchesAt(p, previous)) return first;
    f = FieldsOf(previous);
  }
}

std::optional<MatchWindow> NextWindow(const WaitPattern& p, const CivilMoment& from) {
  const std::optional<CivilMoment> first = NextMatchStart(p, from);
  if (!first) return std::nullopt;
  MatchWindow window;
  window.first = *first;
  window.last = MatchEnd(p, *first, &window.reaches_end);
  window.began_earlier = *first == from && !(from == FirstMoment()) &&
                         MatchesAt(p, FromHundredths(ToHundredths(from) - 1));
  return window;
}

std::optional<MatchWindow> WindowAt(const ShortString& pattern, const ShortString& stamp) {
  const std::optional<CivilMoment> at = ParseStamp(stamp.view());
  if (!at || stamp.size() != static_cast<std::size_t>(kStampLength) ||
      !MatchesAt(CompilePattern(pattern), *at)) {
    return std::nullopt;
  }
  // The places the pattern gives, held at what the stamp shows there.
  WaitPattern given;
  const std::size_t places = std::min(pattern.size(), static_cast<std::size_t>(kStampLength));
  for (std::size_t i = 0; i < places; ++i) {
    given.chars[i] = stamp[i];
    given.mask |= 1u << i;
  }
  MatchWindow window;
  window.first = MatchStart(given, *at);
  window.last = MatchEnd(given, *at, &window.reaches_end);
  return window;
}

std::int64_t WindowLength(const MatchWindow& window) {
  return ToHundredths(window.last) - ToHundredths(window.first) + 1;
}

}  // namespace mavik
