#include "mavik_config/next.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "mavik_config/cron_records.h"
#include "mavik_config/json.h"
#include "patterns/wait_pattern.h"
#include "program/clock_dependence.h"
#include "program/store_access.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

namespace {

// Shows two units at most and rounds down: 9050 hundredths gives "1 min 30 s", the odd half second
// being dropped. Only lengths under a minute keep their hundredths.
std::string Length(std::int64_t hundredths) {
  char text[64];
  const long long h = hundredths;
  if (h < 6000) {
    std::snprintf(text, sizeof text, "%lld.%02lld s", h / 100, h % 100);
  } else if (h < 360000) {
    std::snprintf(text, sizeof text, "%lld min %lld s", h / 6000, h / 100 % 60);
  } else if (h < 8640000) {
    std::snprintf(text, sizeof text, "%lld h %lld min", h / 360000, h / 6000 % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld d %lld h", h / 8640000, h / 360000 % 24);
  }
  return text;
}

// last_utc is the last hundredth inside the window, so a window with equal ends is 1 long, not 0.
std::int64_t LengthOf(const LocalWindow& w) { return w.last_utc - w.first_utc + 1; }

const char* KindName(RecordForecast::Kind kind) {
  switch (kind) {
    case RecordForecast::Kind::kWindows:
      return "windows";
    case RecordForecast::Kind::kNever:
      return "never";
    case RecordForecast::Kind::kDependsOnTime:
      return "depends_on_time";
    case RecordForecast::Kind::kMalformed:
      return "malformed";
  }
  return "";
}

// The windows of a pattern from an instant on, a chunk at a time, as one
// search for all of them would give them.
class WindowChunks {
 public:
  WindowChunks(LocalZone& zone, const WaitPattern& pattern, std::int64_t from_utc, int count)
      : zone_(zone), pattern_(pattern), from_utc_(from_utc), r_(from_utc), left_(count) {}

  /// The next windows, at most a chunk of them; empty at the end.
  std::vector<LocalWindow> Next() {
    if (left_ <= 0) return {};
    const int want = left_ < kChunk ? left_ : kChunk;
    std::vector<LocalWindow> got = NextLocalWindows(zone_, pattern_, r_, want);
    left_ = static_cast<int>(got.size()) < want || (!got.empty() && got.back().reaches_end)
                ? 0
                : left_ - want;
    if (r_ != from_utc_) {
      // Only a window open at the very start was open before it.
      for (LocalWindow& w : got) w.began_earlier = false;
    }
    if (!got.empty()) r_ = got.back().last_utc + 1;
    return got;
  }

 private:
  static constexpr int kChunk = 256;
  LocalZone& zone_;
  WaitPattern pattern_;
  std::int64_t from_utc_;
  std::int64_t r_;
  int left_;
};

// The record as the store gives it at the start moment, and what can be
// said of it before its windows.
RecordForecast Describe(Program& program, QuietPlatform& quiet,
                        const std::vector<const EntryFrom*>& sources, const ReadingRecord& record,
                        const CivilMoment& from, std::int32_t k) {
  RecordForecast f;
  f.index = k;
  if (static_cast<std::size_t>(k) <= sources.size()) {
    f.place = record.PlaceOf(*sources[static_cast<std::size_t>(k - 1)]);
  }
  SettableClock& clock = quiet.clock();
  clock.fixed = true;
  clock.moment = from;
  const ShortString text = GetValue(program, kWaitKey, k);
  clock.fixed = false;
  f.text = text.str();
  f.pattern = PatternText(NthWord(text, 1), NthWord(text, 2)).str();
  if (WordCount(text) < 3) {
    f.kind = RecordForecast::Kind::kMalformed;
  } else if (ReadAgainstClock(program.store, FindValueNode(program.store, kWaitKey, k))
                 .follows_clock) {
    f.kind = RecordForecast::Kind::kDependsOnTime;
  }
  return f;
}

std::vector<const EntryFrom*> WaitSources(const ReadingRecord& record) {
  std::vector<const EntryFrom*> sources;
  for (const EntryFrom& e : record.entries) {
    if (e.key == UpperText(kWaitKey)) sources.push_back(&e);
  }
  return sources;
}

std::string HeadingText(const RecordForecast& f) {
  std::string out = (f.cron ? "cron " : "wait ") + std::to_string(f.index) +
                    (f.place.empty() ? "" : " (" + f.place + ")") + ": " + f.text + "\n";
  switch (f.kind) {
    case RecordForecast::Kind::kMalformed:
      return out + (f.cron ? "  never: " + f.problem + "\n" : "  never: fewer than three words\n");
    case RecordForecast::Kind::kDependsOnTime:
      return out + "  not predicted: its pattern depends on the time (%now%)\n";
    case RecordForecast::Kind::kNever:
      return out + "  never\n";
    case RecordForecast::Kind::kWindows:
      break;
  }
  return out;
}

std::string WindowText(const RecordForecast& f, const LocalWindow& w) {
  const std::int64_t passes = PassesIn(w);
  std::string out = "  " + StampOf(w.first).str() + " .. " + StampOf(w.last).str() + "  ";
  if (f.cron) {
    out += "runs once";
  } else if (w.reaches_end) {
    out += "to the end of the calendar, every pass";
  } else {
    out += Length(LengthOf(w)) + ", ";
    out += passes == 0 ? std::string("shorter than a pass, may be missed")
                       : "about " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
  }
  if (w.began_earlier) out += " (already open)";
  return out + "\n";
}

void HeadingJson(JsonWriter& j, const RecordForecast& f) {
  j.Key("index");
  j.Number(f.index);
  j.Key("key");
  j.String(f.cron ? "cron" : "wait");
  j.Key("place");
  j.String(f.place);
  j.Key("text");
  j.String(f.text);
  j.Key("pattern");
  j.String(f.pattern);
  j.Key("kind");
  j.String(KindName(f.kind));
}

void WindowJson(JsonWriter& j, const RecordForecast& f, const LocalWindow& w) {
  j.BeginObject();
  j.Key("first");
  j.String(StampOf(w.first).str());
  j.Key("last");
  j.String(StampOf(w.last).str());
  j.Key("first_utc_hundredths");
  j.Number(w.first_utc);
  j.Key("length_hundredths");
  j.Number(LengthOf(w));
  j.Key("passes");
  // A cron record runs once in its minute, at the first pass.
  j.Number(f.cron ? 1 : PassesIn(w));
  j.Key("already_open");
  j.Bool(w.began_earlier);
  j.Key("to_end_of_calendar");
  j.Bool(w.reaches_end);
  j.EndObject();
}

}  // namespace

// The division rounds down, so a window of 9 hundredths counts as 0 passes, which NextText words
// as a window that may be missed.
std::int64_t PassesIn(const LocalWindow& window) { return LengthOf(window) / 10; }

NextReport ForecastRecords(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                           LocalZone& zone, std::int64_t from_utc, int count) {
  NextReport report;
  report.from_utc = from_utc;
  report.from = LocalMomentAt(zone, from_utc);
  const std::int32_t n = CountKey(program, kWaitKey);
  const std::vector<const EntryFrom*> sources = WaitSources(record);
  for (std::int32_t k = 1; k <= n; ++k) {
    RecordForecast f = Describe(program, quiet, sources, record, report.from, k);
    if (f.kind == RecordForecast::Kind::kWindows) {
      f.windows = NextLocalWindows(zone, CompilePattern(ShortString(f.pattern)), from_utc, count);
      if (f.windows.empty()) f.kind = RecordForecast::Kind::kNever;
    }
    report.records.push_back(std::move(f));
  }
  ForecastCronRecords(program, record, zone, from_utc, count, report);
  return report;
}

void WriteForecast(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                   LocalZone& zone, std::int64_t from_utc, int count, bool json,
                   const std::function<void(std::string_view)>& write) {
  const CivilMoment from = LocalMomentAt(zone, from_utc);
  const std::int32_t n = CountKey(program, kWaitKey);
  const std::vector<const EntryFrom*> sources = WaitSources(record);
  JsonWriter j;
  if (json) {
    j.BeginObject();
    j.Key("from");
    j.String(StampOf(from).str());
    j.Key("records");
    j.BeginArray();
  } else {
    write("From " + StampOf(from).str() + ", local time:\n");
  }
  const auto WriteWindows = [&](const RecordForecast& f, const std::vector<LocalWindow>& windows) {
    if (windows.empty()) return;
    std::string text;
    for (const LocalWindow& w : windows) {
      if (json) {
        WindowJson(j, f, w);
      } else {
        text += WindowText(f, w);
      }
    }
    write(json ? j.Take() : text);
  };
  for (std::int32_t k = 1; k <= n; ++k) {
    RecordForecast f = Describe(program, quiet, sources, record, from, k);
    std::optional<WindowChunks> chunks;
    std::vector<LocalWindow> chunk;
    if (f.kind == RecordForecast::Kind::kWindows) {
      chunks.emplace(zone, CompilePattern(ShortString(f.pattern)), from_utc, count);
      chunk = chunks->Next();
      if (chunk.empty()) f.kind = RecordForecast::Kind::kNever;
    }
    if (json) {
      j.BeginObject();
      HeadingJson(j, f);
      j.Key("windows");
      j.BeginArray();
    } else {
      write(HeadingText(f));
    }
    while (!chunk.empty()) {
      WriteWindows(f, chunk);
      chunk = chunks->Next();
    }
    if (json) {
      j.EndArray();
      j.EndObject();
    }
  }
  // A cron record's runs are worked out in one search, which follows what
  // it has run across summer time; one record's at a time.
  const std::vector<const EntryFrom*> cron_sources = CronSources(record);
  const std::int32_t crons = CountKey(program, kCronKey);
  for (std::int32_t k = 1; k <= crons; ++k) {
    RecordForecast f = DescribeCronRecord(program, record, cron_sources, k);
    std::vector<LocalWindow> runs;
    if (f.kind == RecordForecast::Kind::kWindows) {
      runs = CronRecordRuns(zone, f, from_utc, count);
      if (runs.empty()) f.kind = RecordForecast::Kind::kNever;
    }
    if (json) {
      j.BeginObject();
      HeadingJson(j, f);
      j.Key("windows");
      j.BeginArray();
    } else {
      write(HeadingText(f));
    }
    WriteWindows(f, runs);
    if (json) {
      j.EndArray();
      j.EndObject();
    }
  }
  if (json) {
    j.EndArray();
    j.EndObject();
    write(j.Text());
  }
}

}  // namespace mavik
