// The plan as one page: inline SVG and CSS, nothing fetched, no script.

#include <algorithm>
#include <cstdio>
#include <string>

#include "mavik_config/plan.h"
#include "platform/civil_days.h"
#include "support/stamp.h"

namespace mavik {

namespace {

// The drawing, in pixels: labels on the left, the time axis on the right,
// a lane per record under the axis. Made for a 1280 px wide window.
constexpr double kWidth = 1240;
// The ends of the time axis; instants map linearly onto the 758 px between them.
constexpr double kAxisLeft = 470;
constexpr double kAxisRight = 1228;
constexpr double kAxisWidth = kAxisRight - kAxisLeft;
// Characters of 11 px monospace (about 6.6 px each) left of the axis.
constexpr std::size_t kLabelCharacters = 68;
constexpr int kTop = 48;   // height of the axis labels above the lanes
// Stripes writes the row height as a literal 24, so that literal has to change together with this
// value.
constexpr int kLane = 24;  // height of a lane
constexpr std::int64_t kHour = 360000;
constexpr std::int64_t kDay = kHundredthsPerDay;

// Colours that readers with any common colour-vision deficiency tell apart
// (Okabe and Ito's set), the darkest first.
constexpr const char* kColours[] = {"#0072B2", "#D55E00", "#009E73",
                                    "#CC79A7", "#E69F00", "#56B4E9"};
// Has to equal the number of entries in kColours, since Lanes takes the row modulo this as its
// index.
constexpr int kColourCount = 6;

// Axis indexes this with the day number modulo 7, so the list starts with the weekday of day 0: 1
// January 1970 was a Thursday.
constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

// Configuration texts are bytes of its code page: above 127 they are taken
// as the code points of the same number, as the JSON documents do.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    // Without the cast a byte above 127 would be negative where char is signed, and would land in
    // the branch for control characters.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c < 32 || c == 127) {
          // The UTF-8 form of U+FFFD, the replacement character, stands in for control characters,
          // tabs and line breaks included.
          out += "\xEF\xBF\xBD";
        } else if (c < 128) {
          out += ch;
        } else {
          // Two UTF-8 bytes for the code points 128 to 255: 0xE4 becomes 0xC3 0xA4.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
  }
  return out;
}

// One decimal is kept and a trailing ".0" dropped, so 470.0 gives "470" and 12.34 gives "12.3";
// this keeps the coordinates short.
std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", x);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string Stamp(const CivilMoment& m) {
  std::string s = StampOf(m).str();
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

// The end of a window: its time alone when it ends on the day it began.
std::string Until(const CivilMoment& first, const CivilMoment& last) {
  const std::string stamp = Stamp(last);
  if (first.year == last.year && first.month == last.month && first.day == last.day) {
    // Relies on StampOf putting a comma and a space between date and time; a change of that format
    // has to be followed here.
    return stamp.substr(stamp.find(", ") + 2);
  }
  return stamp;
}

// Builds the page by appending to out_ piece by piece. It holds a reference to the plan and
// pointers into its lanes, so the plan must outlive the Page and its lanes must not be moved
// meanwhile. Text is meant for one call: out_ is not emptied, so a second call would append
// another page to the first.
class Page {
 public:
  explicit Page(const Plan& plan) : plan_(plan) {
    for (const PlanLane& lane : plan.lanes) {
      (lane.kind == RecordForecast::Kind::kWindows ? drawn_ : never_).push_back(&lane);
    }
    // The extra 1 is the row of the heading over the records that never fire.
    rows_ = static_cast<int>(drawn_.size()) +
            (never_.empty() ? 0 : 1 + static_cast<int>(never_.size()));
    height_ = kTop + rows_ * kLane + 8;
  }

  std::string Text() {
    Head();
    Svg();
    Table();
    out_ += "</body>\n</html>\n";
    return out_;
  }

 private:
  // Instants outside the span are clamped to the axis ends, so callers can pass a window's own
  // limits. On a span of 24 hours, the instant 12 hours in gives 470 + 758 * 0.5 = 849. The span
  // must not have length 0, which SpanFrom sees to.
  double X(std::int64_t utc) const {
    const std::int64_t length = plan_.span.end_utc - plan_.span.from_utc;
    const std::int64_t t = std::clamp(utc, plan_.span.from_utc, plan_.span.end_utc);
    return kAxisLeft +
           kAxisWidth * static_cast<double>(t - plan_.span.from_utc) / static_cast<double>(length);
  }
  // Covers the drawn lanes only; ticks, hatching and change lines end here, above the rows of
  // records that never fire.
  double LanesBottom() const { return kTop + static_cast<double>(drawn_.size()) * kLane; }
  // The zone is not needed: the plan's own changes give the offset, so the result holds for
  // instants within the span.
  CivilMoment Local(std::int64_t utc) const {
    return FromHundredths(utc + PlanOffsetAt(plan_, utc));
  }

  // The style sheet is part of the geometry: it gives marks and bands their y and height, which
  // Lanes leaves out of the elements it writes. The program's name is escaped once for both the
  // title and the heading.
  void Head() {
    const std::string name = Escaped(plan_.program);
    out_ +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Plan of " +
        name +
        "</title>\n<style>\n"
        "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
        "body{margin:0 20px;font:14px/1.3 sans-serif;color:#000;background:#fff}\n"
        "header{height:72px;overflow:hidden}\n"
        "h1{font-size:20px;margin:0;padding:12px 0 4px}\n"
        "header p{margin:0}\n"
        "svg{display:block;max-width:100%;height:auto}\n"
        "svg text{font:11px monospace;fill:#000;stroke:none}\n"
        "svg .day{font:bold 11px sans-serif}\n"
        ".bg0{fill:#fff}.bg1{fill:#eee}\n"
        ".tick{stroke:#bbb;stroke-width:1}.daytick{stroke:#555;stroke-width:1.5}\n"
        ".lane rect.w,.lane rect.band{y:4px;height:16px}\n"
        ".lane rect.band{fill-opacity:.45;stroke-width:1}\n"
        ".overlap{fill:url(#hatch)}\n"
        ".change line{stroke:#000;stroke-width:2;stroke-dasharray:5 3}\n"
        ".never text.reason{font-style:italic}\n"
        "text.count{paint-order:stroke;stroke:#fff;stroke-width:3px}\n"
        "table{border-collapse:collapse;margin:16px 0}\n"
        "th,td{border:1px solid #999;padding:2px 8px;text-align:left;vertical-align:top}\n"
        "td.n{text-align:right}\n"
        "code{font:12px monospace;white-space:pre}\n"
        ".legend{max-width:1240px}\n"
        "@media print{body{margin:0}header{height:auto}svg{width:100%}tr{break-inside:avoid}}\n"
        "</style>\n</head>\n<body>\n<header>\n<h1>Plan of " +
        name + "</h1>\n<p>From " + Stamp(plan_.span.from) + " for " +
        std::to_string(plan_.span.days) + (plan_.span.days == 1 ? " day" : " days") +
        ", local time: " + std::to_string(plan_.lanes.size()) + " wait record(s), " +
        std::to_string(never_.size()) + " that never fire.</p>\n</header>\n";
  }

  void Svg() {
    const std::string h = std::to_string(height_);
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1240\" height=\"" + h +
            "\" viewBox=\"0 0 1240 " + h + "\" role=\"img\" aria-label=\"The windows of " +
            std::to_string(drawn_.size()) + " wait records on a time axis\">\n";
    // The pattern has to keep this id, as the style of the overlap class fills by reference to it.
    out_ +=
        "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#000\" "
        "fill-opacity=\".1\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#000\" "
        "stroke-width=\"2\" stroke-opacity=\".45\"/></pattern></defs>\n";
    // SVG paints in document order, so the stripes come first, the marks cover the hatching and
    // ticks, and the lines for clock changes lie on top.
    Stripes();
    Overlaps();
    Axis();
    Lanes();
    Never();
    Changes();
    out_ += "</svg>\n";
  }

  void Stripes() {
    out_ += "<g class=\"stripes\">";
    for (int r = 0; r < rows_; ++r) {
      out_ += "<rect class=\"bg" + std::to_string(r % 2) + "\" y=\"" +
              std::to_string(kTop + r * kLane) + "\" width=\"1240\" height=\"24\"/>";
    }
    out_ += "</g>\n";
  }

  // Overlaps closer than a pixel are drawn as one.
  void Overlaps() {
    out_ += "<g class=\"overlaps\">\n";
    if (drawn_.empty()) {
      out_ += "</g>\n";
      return;
    }
    const std::string height = Number(LanesBottom() - kTop);
    std::size_t k = 0;
    while (k < plan_.overlaps.size()) {
      const PlanOverlap& first = plan_.overlaps[k];
      std::int64_t last_utc = first.last_utc;
      std::vector<std::int32_t> records = first.records;
      // At least 3 px wide, or a short overlap would hardly show: on a one-day axis a single pixel
      // is about 114 seconds.
      double right = std::max(X(first.last_utc + 1), X(first.first_utc) + 3);
      std::size_t j = k + 1;
      // The next overlap is joined if it starts no more than 1 px right of the current edge. The
      // edge moves with each one taken in, so a chain of close overlaps ends up as one rectangle.
      // This depends on the overlaps being in time order.
      while (j < plan_.overlaps.size() && X(plan_.overlaps[j].first_utc) <= right + 1) {
        last_utc = plan_.overlaps[j].last_utc;
        right = std::max(X(last_utc + 1), X(plan_.overlaps[j].first_utc) + 3);
        for (std::int32_t r : plan_.overlaps[j].records) {
          if (std::find(records.begin(), records.end(), r) == records.end()) records.push_back(r);
        }
        ++j;
      }
      std::sort(records.begin(), records.end());
      std::string list;
      std::string shown;
      for (std::size_t n = 0; n < records.size(); ++n) {
        const std::string r = std::to_string(records[n]);
        list += (n == 0 ? "" : " ") + r;
        // data-records carries all the numbers, but the tooltip stops at 12; with 15 records it
        // ends in "and 3 more".
        if (n < 12) shown += (n == 0 ? "" : " ") + r;
      }
      if (records.size() > 12) shown += " and " + std::to_string(records.size() - 12) + " more";
      const double left = X(first.first_utc);
      out_ += "<rect class=\"overlap\" x=\"" + Number(left) + "\" y=\"" + std::to_string(kTop) +
              "\" width=\"" + Number(right - left) + "\" height=\"" + height +
              "\" data-records=\"" + list + "\" data-start=\"" + IsoOf(Local(first.first_utc)) +
              "\"><title>Windows of records " + shown +
              " at once: " + Stamp(Local(first.first_utc)) + " .. " + Stamp(Local(last_utc)) +
              "</title></rect>\n";
      k = j;
    }
    out_ += "</g>\n";
  }

  void Axis() {
    const double span_hours = static_cast<double>(plan_.span.end_utc - plan_.span.from_utc) / kHour;
    const double per_hour = kAxisWidth / span_hours;
    // Labelled hours at least 28 px apart, fine ticks at least 5 px.
    std::int64_t labelled = 0;
    // A step of 0 means that none is wide enough. One day gives about 31.6 px per hour, so both
    // steps are 1. A week gives 4.5 px: ticks every 2 hours (9 px) and labels every 12 (54 px), as
    // 6 hours take only 27 px. A span of 31 days gives 1 px: ticks every 6 hours and no hour
    // labels.
    std::int64_t fine = 0;
    for (std::int64_t step : {1, 2, 3, 6, 12}) {
      if (fine == 0 && step * per_hour >= 5) fine = step;
      if (labelled == 0 && step * per_hour >= 28) labelled = step;
    }
    const std::string bottom = Number(LanesBottom());
    out_ += "<g class=\"axis\">\n";
    if (fine != 0) {
      for (std::int64_t t : WallClockTicks(plan_, fine * kHour)) {
        const CivilMoment m = Local(t);
        const std::string x = Number(X(t));
        out_ += "<line class=\"tick\" x1=\"" + x + "\" y1=\"34\" x2=\"" + x + "\" y2=\"" + bottom +
                "\"/>";
        // Midnight is left out because the day loop below marks it with a tick of its own.
        if (labelled != 0 && m.hour % labelled == 0 && m.hour != 0) {
          char label[8];
          std::snprintf(label, sizeof label, "%02d", m.hour);
          out_ += "<text class=\"hour\" x=\"" + x + "\" y=\"31\" text-anchor=\"middle\">" + label +
                  "</text>";
        }
      }
      out_ += "\n";
    }
    // Days: a strong tick at each midnight, the date beside it when there is room.
    const double per_day =
        kAxisWidth * kDay / static_cast<double>(plan_.span.end_utc - plan_.span.from_utc);
    std::vector<std::int64_t> days = WallClockTicks(plan_, kDay);
    // A span that starts during the day gets an extra tick at its start, so that the first,
    // partial day can be labelled too.
    if (days.empty() || days.front() != plan_.span.from_utc) {
      days.insert(days.begin(), plan_.span.from_utc);
    }
    for (std::int64_t t : days) {
      const CivilMoment m = Local(t);
      const std::string x = Number(X(t));
      out_ += "<line class=\"daytick\" x1=\"" + x + "\" y1=\"4\" x2=\"" + x + "\" y2=\"" + bottom +
              "\"/>";
      std::string label;
      // The width of a day picks the label: a week has about 108 px per day and shows weekday and
      // full date, two weeks have 54 px and show day and month, 31 days have 24 px and show the
      // day number alone.
      if (per_day >= 80) {
        const std::int64_t weekday = DaysFromCivil(m.year, m.month, m.day) % 7;
        // Adding 7 before the second remainder keeps the index within 0 to 6 for dates before day
        // 0, where % can give a negative result.
        label = std::string(kWeekdays[(weekday + 7) % 7]) + " " + std::to_string(m.day) + "-" +
                std::string(MonthName(m.month)) + "-" + std::to_string(m.year);
      } else if (per_day >= 40) {
        label = std::to_string(m.day) + "-" + std::string(MonthName(m.month));
      } else if (per_day >= 14) {
        label = std::to_string(m.day);
      }
      if (!label.empty()) {
        out_ += "<text class=\"day\" x=\"" + Number(X(t) + 3) + "\" y=\"14\">" + label + "</text>";
      }
      // Narrow days: the month's name in the row of the hours, which are not labelled then.
      if (per_day < 40 && (m.day == 1 || t == plan_.span.from_utc)) {
        out_ += "<text class=\"day\" x=\"" + Number(X(t) + 3) + "\" y=\"31\">" +
                std::string(MonthName(m.month)) + " " + std::to_string(m.year) + "</text>";
      }
      out_ += "\n";
    }
    out_ += "</g>\n";
  }

  // The record's text cut to what fits left of the axis; the table has it whole.
  std::string Label(const PlanLane& lane) {
    const std::string number = std::to_string(lane.index);
    // For record 12 this leaves 68 - 2 - 1 = 65 characters after the number and a space; a longer
    // text keeps 62 and the dots.
    const std::size_t room = kLabelCharacters - number.size() - 1;
    std::string text = lane.text;
    if (text.size() > room) text = text.substr(0, room - 3) + "...";
    // The cut comes before the escaping, so that it counts shown characters and cannot split an
    // entity.
    return "<text x=\"6\" y=\"16\"><tspan font-weight=\"bold\">" + number + "</tspan> " +
           Escaped(text) + "</text>";
  }

  void Lanes() {
    out_ += "<g class=\"lanes\">\n";
    for (std::size_t r = 0; r < drawn_.size(); ++r) {
      const PlanLane& lane = *drawn_[r];
      // The colour follows the row, not the record number, and repeats from the seventh row on.
      const char* colour = kColours[r % kColourCount];
      const std::string record = std::to_string(lane.index);
      // Each lane is a group shifted to its row, so y values inside it are relative to the row,
      // and marks and bands inherit their fill and stroke from it.
      out_ += "<g class=\"lane\" data-record=\"" + record + "\" transform=\"translate(0," +
              std::to_string(kTop + static_cast<int>(r) * kLane) + ")\" fill=\"" + colour +
              "\" stroke=\"" + colour + "\">" + Label(lane) + "\n";
      for (const LocalWindow& w : lane.windows) {
        // A window already open at the start is drawn from the left end of the axis; its tooltip
        // still shows w.first as it stands.
        const double left = X(std::max(w.first_utc, plan_.span.from_utc));
        // last_utc is inclusive, hence the 1 added; the floor of 2 px keeps a window of a few
        // seconds visible on a long axis.
        const double width = std::max(2.0, X(w.last_utc + 1) - left);
        const std::int64_t passes = PassesIn(w);
        out_ += "<rect class=\"w\" x=\"" + Number(left) + "\" width=\"" + Number(width) +
                "\" data-record=\"" + record + "\" data-start=\"" + IsoOf(w.first) + "\"><title>" +
                Stamp(w.first) + " .. " + Until(w.first, w.last) +
                (w.reaches_end ? ", every pass"
                 : passes == 0
                     ? ", shorter than a pass, may be missed"
                     : ", about " + std::to_string(passes) + (passes == 1 ? " pass" : " passes")) +
                "</title></rect>\n";
      }
      // SetBands empties a lane's windows when it fills the bands, so one of these two loops has
      // nothing to do.
      for (const PlanBand& b : lane.bands) {
        const double left = X(b.first_utc);
        const double width = std::max(2.0, X(b.last_utc + 1) - left);
        const std::string count = (b.estimated ? "about " : "") + std::to_string(b.windows) +
                                  (b.windows == 1 ? " window" : " windows");
        out_ += "<rect class=\"band\" x=\"" + Number(left) + "\" width=\"" + Number(width) +
                "\" data-record=\"" + record + "\" data-count=\"" + std::to_string(b.windows) +
                "\"><title>wait " + record + ": " + count + " from " + Stamp(Local(b.first_utc)) +
                " to " + Stamp(Local(b.last_utc)) + "</title></rect>\n";
      }
      if (lane.dense) {
        out_ += "<text class=\"count\" x=\"" + Number(kAxisLeft + 4) +
                "\" y=\"16\">band: " + std::string(lane.count_estimated ? "about " : "") +
                std::to_string(lane.window_count) + " windows</text>\n";
      } else if (lane.windows.empty()) {
        out_ += "<text x=\"" + Number(kAxisLeft + 4) + "\" y=\"16\">" +
                (lane.has_later ? "none in the span; the next at " + Stamp(lane.later)
                                : std::string("none in the span")) +
                "</text>\n";
      }
      out_ += "</g>\n";
    }
    out_ += "</g>\n";
  }

  void Never() {
    if (never_.empty()) return;
    // With three drawn lanes top is 48 + 3 * 24 = 120; the heading takes that row, and the first
    // record's row starts at 144.
    const int top = kTop + static_cast<int>(drawn_.size()) * kLane;
    out_ += "<g class=\"never\"><text class=\"day\" x=\"6\" y=\"" + std::to_string(top + 16) +
            "\">Never fire</text>\n";
    for (std::size_t r = 0; r < never_.size(); ++r) {
      const PlanLane& lane = *never_[r];
      out_ += "<g class=\"lane never\" data-record=\"" + std::to_string(lane.index) +
              "\" transform=\"translate(0," +
              std::to_string(top + (static_cast<int>(r) + 1) * kLane) + ")\">" + Label(lane) +
              "<text class=\"reason\" x=\"" + Number(kAxisLeft + 4) + "\" y=\"16\">" +
              Escaped(lane.never_reason) + "</text></g>\n";
    }
    out_ += "</g>\n";
  }

  void Changes() {
    out_ += "<g class=\"changes\">\n";
    for (const PlanChange& c : plan_.changes) {
      const std::int64_t shift = c.change.offset_after - c.change.offset_before;
      // Offsets are in seconds: a shift of -3600 gives 60 minutes and "1 h", while 5400 gives "90
      // min", as only whole hours are shown in hours.
      const std::int64_t minutes = (shift < 0 ? -shift : shift) / 60;
      std::string amount = minutes % 60 == 0 ? std::to_string(minutes / 60) + " h"
                                             : std::to_string(minutes) + " min";
      char clock[32];
      std::snprintf(clock, sizeof clock, "%02d:%02d", c.after.hour, c.after.minute);
      const std::string x = Number(X(c.change.at_utc));
      const std::string text = std::string("the clock goes ") + (shift > 0 ? "forward " : "back ") +
                               amount + ": after " + Stamp(c.before) + " it shows " + clock;
      out_ += "<g class=\"change\" data-at=\"" + IsoOf(c.after) + "\" data-shift=\"" +
              std::to_string(shift) + "\"><line x1=\"" + x + "\" y1=\"36\" x2=\"" + x + "\" y2=\"" +
              Number(LanesBottom()) + "\"/><text x=\"" + Number(X(c.change.at_utc) + 4) +
              "\" y=\"44\">" + (shift > 0 ? "clock forward " : "clock back ") + amount +
              "</text><title>" + text + "</title></g>\n";
    }
    out_ += "</g>\n";
  }

  void Table() {
    out_ +=
        "<table class=\"counts\">\n<thead><tr><th>#</th><th>Record</th><th>Windows in the "
        "span</th><th>Note</th></tr></thead>\n<tbody>\n";
    // Goes through all lanes in the plan's order, unlike the drawing, which puts the records that
    // never fire at the end.
    for (const PlanLane& lane : plan_.lanes) {
      std::string count;
      std::string note;
      if (lane.kind != RecordForecast::Kind::kWindows) {
        count = "0";
        note = Escaped(lane.never_reason);
      } else {
        count = (lane.count_estimated ? "about " : "") + std::to_string(lane.window_count);
        if (lane.dense) note = "drawn as a band";
        if (lane.window_count == 0) {
          note = lane.has_later ? "the next at " + Stamp(lane.later) : "none from the start on";
        }
      }
      // The place joins whatever note is already there, with a semicolon between them only if
      // there is one.
      if (!lane.place.empty()) note += (note.empty() ? "" : "; ") + Escaped(lane.place);
      out_ += "<tr data-record=\"" + std::to_string(lane.index) + "\"><td class=\"n\">" +
              std::to_string(lane.index) + "</td><td><code>" + Escaped(lane.text) +
              "</code></td><td class=\"n\">" + count + "</td><td>" + note + "</td></tr>\n";
    }
    out_ += "</tbody>\n</table>\n";
    out_ +=
        "<p class=\"legend\">A mark is a window in which the record fires; hover over it for its "
        "start, end and about how many passes (one each tenth of a second) fall into it. A "
        "pale band is a record too crowded to draw window by window, with its count. Hatched "
        "stretches are where windows of two or more records drawn mark by mark are open at "
        "once (bands are left out: they meet nearly everything). A dashed line "
        "is a change of the clock: a skipped hour has no windows, a repeated one has them "
        "twice.</p>\n";
  }

  const Plan& plan_;
  std::vector<const PlanLane*> drawn_;
  std::vector<const PlanLane*> never_;
  int rows_ = 0;
  int height_ = 0;
  std::string out_;
};

}  // namespace

std::string PlanHtml(const Plan& plan) { return Page(plan).Text(); }

}  // namespace mavik
