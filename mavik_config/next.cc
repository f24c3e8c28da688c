#include "mavik_config/next.h"

#include <cstdio>

#include "mavik_config/cron_records.h"
#include "mavik_config/json.h"
#include "patterns/wait_pattern.h"
#include "program/clock_dependence.h"
#include "program/store_access.h"
#include "support/configuration_keys.h"
#include "support/text.h"

namespace mavik {

namespace {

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

}  // namespace

std::int64_t PassesIn(const LocalWindow& window) { return LengthOf(window) / 10; }

NextReport ForecastRecords(Program& program, QuietPlatform& quiet, const ReadingRecord& record,
                           LocalZone& zone, std::int64_t from_utc, int count) {
  NextReport report;
  report.from_utc = from_utc;
  report.from = LocalMomentAt(zone, from_utc);
  const std::int32_t n = CountKey(program, kWaitKey);
  std::vector<const EntryFrom*> sources;
  for (const EntryFrom& e : record.entries) {
    if (e.key == UpperText(kWaitKey)) sources.push_back(&e);
  }
  SettableClock& clock = quiet.clock();
  for (std::int32_t k = 1; k <= n; ++k) {
    RecordForecast f;
    f.index = k;
    if (static_cast<std::size_t>(k) <= sources.size()) {
      f.place = record.PlaceOf(*sources[static_cast<std::size_t>(k - 1)]);
    }
    // The text at the start moment.
    clock.fixed = true;
    clock.moment = report.from;
    const ShortString text = GetValue(program, kWaitKey, k);
    clock.fixed = false;
    f.text = text.str();
    const ShortString pattern = PatternText(NthWord(text, 1), NthWord(text, 2));
    f.pattern = pattern.str();
    if (WordCount(text) < 3) {
      f.kind = RecordForecast::Kind::kMalformed;
    } else if (ReadAgainstClock(program.store, FindValueNode(program.store, kWaitKey, k))
                   .follows_clock) {
      f.kind = RecordForecast::Kind::kDependsOnTime;
    } else {
      f.windows = NextLocalWindows(zone, CompilePattern(pattern), from_utc, count);
      if (f.windows.empty()) f.kind = RecordForecast::Kind::kNever;
    }
    report.records.push_back(std::move(f));
  }
  ForecastCronRecords(program, record, zone, from_utc, count, report);
  return report;
}

std::string NextText(const NextReport& r) {
  std::string out = "From " + StampOf(r.from).str() + ", local time:\n";
  for (const RecordForecast& f : r.records) {
    out += (f.cron ? "cron " : "wait ") + std::to_string(f.index) +
           (f.place.empty() ? "" : " (" + f.place + ")") + ": " + f.text + "\n";
    switch (f.kind) {
      case RecordForecast::Kind::kMalformed:
        out += f.cron ? "  never: " + f.problem + "\n" : "  never: fewer than three words\n";
        continue;
      case RecordForecast::Kind::kDependsOnTime:
        out += "  not predicted: its pattern depends on the time (%now%)\n";
        continue;
      case RecordForecast::Kind::kNever:
        out += "  never\n";
        continue;
      case RecordForecast::Kind::kWindows:
        break;
    }
    for (const LocalWindow& w : f.windows) {
      const std::int64_t passes = PassesIn(w);
      out += "  " + StampOf(w.first).str() + " .. " + StampOf(w.last).str() + "  ";
      if (f.cron) {
        out += "runs once";
      } else if (w.reaches_end) {
        out += "to the end of the calendar, every pass";
      } else {
        out += Length(LengthOf(w)) + ", ";
        out += passes == 0
                   ? std::string("shorter than a pass, may be missed")
                   : "about " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
      }
      if (w.began_earlier) out += " (already open)";
      out += "\n";
    }
  }
  return out;
}

std::string NextJson(const NextReport& r) {
  JsonWriter j;
  j.BeginObject();
  j.Key("from");
  j.String(StampOf(r.from).str());
  j.Key("records");
  j.BeginArray();
  for (const RecordForecast& f : r.records) {
    j.BeginObject();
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
    j.Key("windows");
    j.BeginArray();
    for (const LocalWindow& w : f.windows) {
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
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  return j.Text();
}

}  // namespace mavik
