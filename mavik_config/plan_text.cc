// The plan for a terminal: a row per record, a column per hour, six hours,
// day or week, within 80 columns.

#include <algorithm>
#include <cstdio>
#include <string>

#include "mavik_config/plan.h"
#include "platform/civil_days.h"
#include "support/stamp.h"

namespace mavik {

namespace {

// Full width of a row in characters. The wrapped and cut texts of the never-firing records stop
// one short of it.
constexpr int kScreen = 80;
constexpr int kCountWidth = 8;
// Times here are hundredths of a second: 60 * 60 * 100 = 360000.
constexpr std::int64_t kHour = 360000;
constexpr std::int64_t kDay = kHundredthsPerDay;

// Indexed by the day number modulo 7. Day 0 is 1-JAN-1970, a Thursday, so the list starts there:
// 1-JUN-2027 is day 20970, 20970 % 7 = 5, "Tu".
constexpr const char* kWeekdays[] = {"Th", "Fr", "Sa", "Su", "Mo", "Tu", "We"};

// Strings rather than chars, because a Unicode glyph takes several bytes yet fills one column on
// the screen.
struct Glyphs {
  const char* none;
  const char* more;  // ten or more windows start in the column
  const char* goes_on;
  const char* band;
  const char* change;
};
constexpr Glyphs kPlain = {".", "*", "-", "=", "!"};
constexpr Glyphs kUnicode = {"\xC2\xB7", "*", "\xE2\x94\x80", "\xE2\x96\x88", "!"};

enum class Unit { kHour, kSixHours, kDay, kWeek };

// Keeps the chart narrow enough to leave room for the labels: a day gives about 24 columns, 7 days
// about 28, 45 days about 45; longer spans go by weeks.
Unit UnitOf(int days) {
  if (days == 1) return Unit::kHour;
  if (days <= 7) return Unit::kSixHours;
  if (days <= 45) return Unit::kDay;
  return Unit::kWeek;
}

const char* UnitName(Unit unit) {
  switch (unit) {
    case Unit::kHour:
      return "hour";
    case Unit::kSixHours:
      return "six hours";
    case Unit::kDay:
      return "day";
    case Unit::kWeek:
      return "week (from Monday)";
  }
  return "";
}

// Drops the blank that pads a one-digit day, so that " 1-JUN-2027" reads well within a sentence.
std::string Stamp(const CivilMoment& m) {
  std::string s = StampOf(m).str();
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

// Writes text into line at col when it fits and keeps a blank from what is there.
void Put(std::string& line, std::size_t col, const std::string& text) {
  if (col + text.size() > line.size()) return;
  // Looks at one place on either side of the text as well, where the line has one. Labels are put
  // from left to right, so the earlier one wins and a crowded later one is left out whole.
  for (std::size_t k = (col == 0 ? 0 : col - 1); k < col + text.size() + 1 && k < line.size();
       ++k) {
    if (line[k] != ' ') return;
  }
  line.replace(col, text.size(), text);
}

// The result is exactly width bytes long, padded or ended with "...", which keeps the cells after
// it aligned. The width must be at least 3, as the subtraction is unsigned.
std::string Cut(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text + std::string(width - text.size(), ' ');
  return text.substr(0, width - 3) + "...";
}

// Words wrapped to lines of at most width, each led by indent.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width) {
  std::string out;
  std::string line = indent;
  std::size_t k = 0;
  while (k < text.size()) {
    std::size_t end = text.find(' ', k);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(k, end - k);
    // The first word of a line is taken whatever its length, so a word longer than width stands
    // unbroken on its own line.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
    k = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

// Ticks of the chosen unit become column bounds, and headings, clock-change marks and cells are
// all placed by those bounds, so they line up. Lanes of kind kWindows are drawn in plan order; the
// others are held back and listed with their reasons below the chart, before the legend.
std::string PlanText(const Plan& plan, bool unicode) {
  const Glyphs& g = unicode ? kUnicode : kPlain;
  const PlanSpan& span = plan.span;
  const Unit unit = UnitOf(span.days);

  // Column bounds: the span's start, then each wall-clock step in it.
  std::vector<std::int64_t> bounds = {span.from_utc};
  std::vector<std::int64_t> ticks;
  switch (unit) {
    case Unit::kHour:
      ticks = WallClockTicks(plan, kHour);
      break;
    case Unit::kSixHours:
      ticks = WallClockTicks(plan, 6 * kHour);
      break;
    case Unit::kDay:
      ticks = WallClockTicks(plan, kDay);
      break;
    case Unit::kWeek:
      // 5-JAN-1970 was a Monday.
      ticks = WallClockTicks(plan, 7 * kDay, 4 * kDay);
      break;
  }
  // A tick equal to the span's start would make an empty first column. Keeping only later ones
  // also leaves the bounds strictly ascending, as the binary search in column_of needs.
  for (std::int64_t t : ticks) {
    if (t > bounds.back()) bounds.push_back(t);
  }
  // Counted before the span's end is added, since that last bound only closes the final column.
  const std::size_t columns = bounds.size();
  bounds.push_back(span.end_utc);
  // Finds the last column starting at or before utc. With hourly columns from midnight, 02:30
  // finds the bound 03:00 at index 3 and so gives column 2. Moments outside the span land in the
  // first or last column.
  const auto column_of = [&](std::int64_t utc) {
    const auto it = std::upper_bound(bounds.begin(), bounds.end() - 1, utc);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - bounds.begin() - 1));
  };
  const auto local = [&](std::int64_t utc) {
    return FromHundredths(utc + PlanOffsetAt(plan, utc));
  };

  // The 2 is for the blanks on either side of the cells: 24 columns leave 80 - 24 - 2 - 8 = 46 for
  // the label. The margin is one longer, so headings begin right above the cells.
  const std::size_t label_width = kScreen - columns - 2 - kCountWidth;
  const std::string margin(label_width + 1, ' ');
  std::string out = "Plan of " + plan.program + "\n";
  out += "From " + Stamp(span.from) + " for " + std::to_string(span.days) +
         (span.days == 1 ? " day" : " days") + ", local time; a column per " + UnitName(unit) +
         ":\n";

  // The dates above, the hours (or days) under them.
  std::string dates(columns, ' ');
  std::string hours(columns, ' ');
  for (std::size_t c = 0; c < columns; ++c) {
    const CivilMoment m = local(bounds[c]);
    const bool midnight = m.hour == 0 && m.minute == 0 && m.second == 0 && m.hundredths == 0;
    char text[16];
    switch (unit) {
      case Unit::kHour:
        if (c == 0 || midnight) {
          Put(dates, c,
              std::to_string(m.day) + "-" + std::string(MonthName(m.month)) + "-" +
                  std::to_string(m.year));
        }
        // Two digits and a blank fill three columns, hence every third hour. The first column is
        // labelled too, whatever its hour.
        if (m.hour % 3 == 0 || c == 0) {
          std::snprintf(text, sizeof text, "%02d", m.hour);
          Put(hours, c, text);
        }
        break;
      case Unit::kSixHours:
        if (c == 0 || midnight) {
          // The second modulo brings a negative remainder, from a date before 1970, into 0 to 6.
          const std::int64_t weekday = (DaysFromCivil(m.year, m.month, m.day) % 7 + 7) % 7;
          Put(dates, c, std::string(kWeekdays[weekday]) + std::to_string(m.day));
        }
        // The dates show the midnights; noon here.
        if (m.hour == 12) Put(hours, c, "12");
        break;
      case Unit::kDay:
      case Unit::kWeek:
        // A week's column starts on a Monday, which is seldom the 1st; a day up to the 7th marks
        // the first Monday of the month.
        if (c == 0 || m.day == 1 || (unit == Unit::kWeek && m.day <= 7)) {
          Put(dates, c, std::string(MonthName(m.month)));
        }
        if (unit == Unit::kDay ? m.day % 5 == 1 || c == 0 : c % 3 == 0) {
          Put(hours, c, std::to_string(m.day));
        }
        break;
    }
  }
  const auto trimmed = [](std::string line) {
    // On an all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
  };
  out += trimmed(margin + dates) + trimmed(margin + hours);
  if (!plan.changes.empty()) {
    std::string marks(columns, ' ');
    // Written as a char, since this row is indexed by column. It must stay the same as the change
    // glyph shown in the legend.
    for (const PlanChange& c : plan.changes) marks[column_of(c.change.at_utc)] = '!';
    out += trimmed(margin + marks);
  }

  const auto cells_of = [&](const PlanLane& lane) {
    std::vector<std::int64_t> starts(columns, 0);
    std::vector<bool> covered(columns, false);
    std::vector<bool> band(columns, false);
    for (const LocalWindow& w : lane.windows) {
      // A window already open when the span starts counts as beginning in the first column.
      const std::size_t first = column_of(std::max(w.first_utc, span.from_utc));
      ++starts[first];
      // last_utc belongs to the window but end_utc does not belong to the span, hence the - 1. A
      // window from 00:00 to 09:59:59.99 in six-hour columns gives "1-".
      const std::size_t last = column_of(std::min(w.last_utc, span.end_utc - 1));
      for (std::size_t c = first + 1; c <= last; ++c) covered[c] = true;
    }
    for (const PlanBand& b : lane.bands) {
      for (std::size_t c = column_of(b.first_utc); c <= column_of(b.last_utc); ++c) band[c] = true;
    }
    std::string cells;
    for (std::size_t c = 0; c < columns; ++c) {
      // The order matters: a band hides single windows, and a column where a window begins shows
      // its count even if an earlier window runs through it. Ten or more must be caught before the
      // digit is made from '0'.
      if (band[c]) {
        cells += g.band;
      } else if (starts[c] >= 10) {
        cells += g.more;
      } else if (starts[c] > 0) {
        cells += static_cast<char>('0' + starts[c]);
      } else if (covered[c]) {
        cells += g.goes_on;
      } else {
        cells += g.none;
      }
    }
    return cells;
  };

  // Points into plan.lanes, which stays unchanged during the call.
  std::vector<const PlanLane*> never;
  for (const PlanLane& lane : plan.lanes) {
    if (lane.kind != RecordForecast::Kind::kWindows) {
      never.push_back(&lane);
      continue;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%3d ", lane.index);
    std::string count = (lane.count_estimated ? "~" : "") + std::to_string(lane.window_count);
    if (count.size() < kCountWidth) count.insert(0, kCountWidth - count.size(), ' ');
    out += Cut(number + lane.text, label_width) + " " + cells_of(lane) + " " + count + "\n";
  }
  if (!never.empty()) {
    out += "Never fire:\n";
    for (const PlanLane* lane : never) {
      char number[16];
      std::snprintf(number, sizeof number, "%3d ", lane->index);
      std::string row = Cut(number + lane->text, kScreen - 1);
      // Cut pads short rows to the full width; here nothing follows, so the blanks go.
      row.erase(row.find_last_not_of(' ') + 1);
      out += row + "\n";
      out += Wrapped(lane->never_reason, "      ", kScreen - 1);
    }
  }

  out += std::string("Legend: 1-9 windows begin in the column, ") + g.more + " ten or more, " +
         g.goes_on + " a window goes on,\n";
  out += std::string("        ") + g.band + " a band: too many to draw one by one, " + g.none +
         " none; the count at the end\n";
  out += "        is the windows in the span (~ about).\n";
  for (const PlanChange& c : plan.changes) {
    const std::int64_t shift = c.change.offset_after - c.change.offset_before;
    // The offsets are in seconds: a shift of 3600 gives 60 minutes, shown as "1 h", and 1800 gives
    // "30 min".
    const std::int64_t minutes = (shift < 0 ? -shift : shift) / 60;
    const std::string amount =
        minutes % 60 == 0 ? std::to_string(minutes / 60) + " h" : std::to_string(minutes) + " min";
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", c.after.hour, c.after.minute);
    out += std::string("        ") + g.change + " the clock goes " +
           (shift > 0 ? "forward " : "back ") + amount + ": after " + Stamp(c.before) +
           " it shows " + clock + "\n";
  }
  return out;
}

}  // namespace mavik
