// mavik-config plan's page opened in a real browser (Debian's chromium,
// headless): the screenshot's lanes where they belong, the page's DOM
// against next --json, a record that never fires, a clock change, overlaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace mavik::e2e {
namespace {

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a shell command in dir, its output to files there.
Ran Shell(const TempDir& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir.path() + "' && (" + command + ") >run.out 2>run.err </dev/null; echo $? >run.rc";
  Ran ran;
  if (std::system(line.c_str()) != 0) return ran;
  ran.code = std::atoi(dir.Read("run.rc").c_str());
  ran.out = dir.Read("run.out");
  ran.err = dir.Read("run.err");
  return ran;
}

Ran Tool(const TempDir& dir, const std::string& zone, const std::string& arguments) {
  return Shell(dir, "TZ=" + zone + " '" MAVIK_CONFIG_BINARY "' " + arguments);
}

std::string Chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// The browser with nothing of its own: a new empty profile, no network
// services, no updates.
std::string Browser(const TempDir& dir, const std::string& what) {
  static int profiles = 0;
  const std::string profile = dir.PathOf("profile" + std::to_string(++profiles));
  return "'" + Chromium() +
         "' --headless --disable-gpu --disable-quic --no-first-run "
         "--disable-background-networking --disable-component-update --disable-sync "
         "--user-data-dir='" +
         profile + "' " + (geteuid() == 0 ? "--no-sandbox " : "") + what;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t k = text.find(part); k != std::string::npos; k = text.find(part, k + 1)) ++n;
  return n;
}

// The element <g class="CLASS" data-record="N" ...>...</g> of a lane.
std::string Lane(const std::string& dom, const std::string& cls, int record) {
  const std::string open =
      "<g class=\"" + cls + "\" data-record=\"" + std::to_string(record) + "\"";
  const std::size_t at = dom.find(open);
  if (at == std::string::npos) return "";
  return dom.substr(at, dom.find("</g>", at) - at);
}

struct Image {
  int width = 0;
  int height = 0;
  std::string rgb;

  std::string Colour(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned char>(rgb[at]),
                  static_cast<unsigned char>(rgb[at + 1]), static_cast<unsigned char>(rgb[at + 2]));
    return text;
  }
};

// The PNG's pixels as RGB, through python3's zlib: the rows unfiltered here.
constexpr const char* kPngReader = R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
assert depth == 8 and colour in (2, 6)
bpp = 3 if colour == 2 else 4
raw = zlib.decompress(idat)
stride = w * bpp
prev = bytearray(stride)
out = bytearray()
for y in range(h):
    f = raw[y * (stride + 1)]
    row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    if f == 1:
        for i in range(bpp, stride): row[i] = (row[i] + row[i - bpp]) & 255
    elif f == 2:
        row = bytearray((a + b) & 255 for a, b in zip(row, prev))
    elif f == 3:
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            row[i] = (row[i] + ((left + prev[i]) >> 1)) & 255
    elif f == 4:
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = row
    if bpp == 4:
        del row[3::4]
    out += row
sys.stdout.buffer.write(b'%d %d\n' % (w, h) + bytes(out))
)";

bool ReadPng(const TempDir& dir, const std::string& name, Image& image) {
  dir.Write("png.py", kPngReader);
  const Ran ran = Shell(dir, "python3 png.py '" + name + "'");
  const std::size_t line = ran.out.find('\n');
  if (ran.code != 0 || line == std::string::npos) {
    ADD_FAILURE() << "the PNG reader failed: " << ran.err;
    return false;
  }
  if (std::sscanf(ran.out.c_str(), "%d %d", &image.width, &image.height) != 2) return false;
  image.rgb = ran.out.substr(line + 1);
  return image.rgb.size() == static_cast<std::size_t>(image.width) * image.height * 3;
}

class PlanPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Chromium().empty()) {
      GTEST_SKIP() << "chromium is not installed (.ci/run installs it): the page is not opened";
    }
  }
  TempDir dir_;
};

TEST_F(PlanPageTest, TheScreenshotShowsALanePerRecordWhereItBelongs) {
  dir_.Write("x.cfg",
             Config({"wait=??-???-????, 01: echo one", "wait=??-???-????, 03: echo three",
                     "wait=??-???-????, 05: echo five", "wait=31-FEB-????, 12:00 echo never"}));
  ASSERT_EQ(Tool(dir_, "UTC", "plan --from '1-JUN-2027, 00:00' --html page.html x").code, 0);
  const Ran shot = Shell(dir_, Browser(dir_,
                                       "--window-size=1280,800 --screenshot=shot.png "
                                       "'file://" +
                                           dir_.PathOf("page.html") + "'"));
  ASSERT_EQ(shot.code, 0) << shot.err;
  Image image;
  ASSERT_TRUE(ReadPng(dir_, "shot.png", image));
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 800);

  // The page: 20 px margin, a header of 72 px, the axis 48 px high, lanes of
  // 24 px; the time axis from 490 to 1248 px across the day. Record k fires
  // in hour 2k-1 alone, in its lane's colour.
  const auto x_of_hour = [](int h) { return 490 + 758 * (2 * h + 1) / 48; };
  const auto y_of_lane = [](int k) { return 72 + 48 + 24 * (k - 1) + 12; };
  const char* const colours[] = {"#0072B2", "#D55E00", "#009E73"};
  for (int k = 1; k <= 3; ++k) {
    for (int lane = 1; lane <= 3; ++lane) {
      const std::string pixel = image.Colour(x_of_hour(2 * k - 1), y_of_lane(lane));
      if (lane == k) {
        EXPECT_EQ(pixel, colours[k - 1]) << "record " << k << " in its lane";
      } else {
        EXPECT_TRUE(pixel == "#FFFFFF" || pixel == "#EEEEEE")
            << "record " << k << " seen in lane " << lane << ": " << pixel;
      }
    }
  }
  // Nothing drawn where no record fires.
  EXPECT_EQ(image.Colour(x_of_hour(12), y_of_lane(1)), "#FFFFFF");
  EXPECT_EQ(image.Colour(x_of_hour(12), y_of_lane(2)), "#EEEEEE");
}

TEST_F(PlanPageTest, TheDomHoldsNextsWindowsAndTheClockChange) {
  dir_.Write("x.cfg", Config({"wait=??-???-????, ?2:30 echo two thirty",
                              "wait=??-???-????, ??:15:00 echo hourly",
                              "wait=??-???-????, 12:3 echo shares twelve thirty",
                              "wait=31-FEB-????, 12:00 echo <never>"}));
  const std::string zone = "Europe/Berlin";
  ASSERT_EQ(Tool(dir_, zone, "plan --from '28-MAR-2027, 00:00' --html page.html x").code, 0);
  const Ran dom =
      Shell(dir_, Browser(dir_, "--dump-dom 'file://" + dir_.PathOf("page.html") + "'"));
  ASSERT_EQ(dom.code, 0) << dom.err;
  const Ran next = Tool(dir_, zone, "next --json --count 100 --from '28-MAR-2027, 00:00' x");
  ASSERT_EQ(next.code, 0) << next.err;

  // Per record, next's windows that begin on the 28th, and the lane's marks.
  std::vector<int> from_next;
  for (std::size_t k = next.out.find("\"index\":"); k != std::string::npos;) {
    const std::size_t end = next.out.find("\"index\":", k + 1);
    from_next.push_back(Count(next.out.substr(k, end == std::string::npos ? end : end - k),
                              "\"first\":\"28-MAR-2027"));
    k = end;
  }
  ASSERT_EQ(from_next, (std::vector<int>{2, 23, 1, 0}));
  for (int record = 1; record <= 3; ++record) {
    const std::string lane = Lane(dom.out, "lane", record);
    ASSERT_FALSE(lane.empty()) << "no lane for record " << record;
    EXPECT_EQ(Count(lane, "<rect class=\"w\""), from_next[record - 1]) << "record " << record;
    EXPECT_EQ(
        Count(lane, "data-record=\"" + std::to_string(record) + "\" data-start=\"2027-03-28T"),
        from_next[record - 1]);
  }
  EXPECT_EQ(Count(dom.out, "<g class=\"lane\" data-record="), 3);
  EXPECT_EQ(Count(dom.out, "<g class=\"lane never\" data-record="), 1);

  // The record that never fires: its row and check's reason, its text escaped.
  const std::string never = Lane(dom.out, "lane never", 4);
  EXPECT_NE(never.find("echo &lt;never&gt;"), std::string::npos) << never;
  EXPECT_NE(never.find("the pattern can never match: the date does not exist"), std::string::npos)
      << never;

  // The clock goes forward at 02:00: marked, and 02:30 is not there.
  EXPECT_EQ(
      Count(dom.out, "<g class=\"change\" data-at=\"2027-03-28T03:00:00\" data-shift=\"3600\""), 1);
  EXPECT_EQ(Count(dom.out, "data-start=\"2027-03-28T02:"), 0);
  EXPECT_EQ(Count(dom.out, "data-start=\"2027-03-28T12:30:00\""),
            1 + 1 + 1);  // two marks, an overlap

  // Records 1 and 3 share 12:30: one overlap, theirs.
  EXPECT_EQ(Count(dom.out, "<rect class=\"overlap\""), 1);
  EXPECT_NE(dom.out.find("data-records=\"1 3\""), std::string::npos);
}

TEST_F(PlanPageTest, NoOverlapWhereNoWindowsMeet) {
  dir_.Write("x.cfg", Config({"wait=??-???-????, 01: echo one", "wait=??-???-????, 02: echo two"}));
  ASSERT_EQ(Tool(dir_, "UTC", "plan --from '1-JUN-2027, 00:00' --html page.html x").code, 0);
  const Ran dom =
      Shell(dir_, Browser(dir_, "--dump-dom 'file://" + dir_.PathOf("page.html") + "'"));
  ASSERT_EQ(dom.code, 0) << dom.err;
  EXPECT_EQ(Count(dom.out, "<rect class=\"w\""), 2);
  EXPECT_EQ(Count(dom.out, "class=\"overlap\""), 0);
}

TEST(PlanTextE2eTest, ToAPipeThePlainDrawing) {
  TempDir dir;
  dir.Write("x.cfg", Config({"wait=??-???-????, ??:??:??.0? echo every second",
                             "wait=??-???-????, 02:30 echo half past two"}));
  const Ran ran = Tool(dir, "UTC", "plan --from '1-JUN-2027, 00:00' x");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(
      ran.out.find(
          "  2 ??-???-????, 02:30 echo half past two      ..1.....................        1\n"),
      std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find(" ========================   ~86400\n"), std::string::npos) << ran.out;
  for (unsigned char c : ran.out) ASSERT_LT(c, 128) << ran.out;
  // Wrong use says why, on standard error, with exit code 2.
  for (const char* wrong :
       {"plan", "plan --days 0 x", "plan --days 367 x", "plan --html", "plan --text --html p x",
        "plan --from never x", "plan --width 3 x", "plan x y"}) {
    const Ran bad = Tool(dir, "UTC", wrong);
    EXPECT_EQ(bad.code, 2) << wrong;
    EXPECT_EQ(bad.err.rfind("mavik-config: ", 0), 0u) << wrong << ": " << bad.err;
  }
  const Ran missing = Tool(dir, "UTC", "plan nothing-here");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("nothing-here.cfg"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace mavik::e2e
