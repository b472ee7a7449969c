// RAIN — rainfall file reader (called by the driver before the first element).
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "input/block_keys.h"
#include "input/block_slips.h"
#include "input/reader.h"
#include "rain/rain_gauges.h"
#include "rain/rain_rates.h"
#include "platform/fatal.h"

namespace {

constexpr int BLOCK_NAME_WIDTH = 10;       // block name as it appears in the gauge label
constexpr int FILE_ID_WIDTH = 70;          // characters of the file name that identify an empty file
constexpr float NO_PREVIOUS_TIME = -1.0f;  // [min], below every time a gauge may start with
// Times [min] and depths or intensities of larger magnitude are not rainfall data;
// they would overflow the conversion to seconds and the accumulation of depths.
constexpr float RAIN_INPUT_LIMIT = 1.0e15f;
constexpr float SECONDS_PER_MIN = 60.0f;
constexpr float SECONDS_PER_HOUR = 3600.0f;
// The keys of a gauge block.
const std::vector<std::string_view> GAUGE_KEYS = {"X", "Y", "S", "N", "T", "D", "I"};
// The gauge keys with a list of values: times and depths or intensities.
const BlockKeyShape GAUGE_SHAPE{GAUGE_KEYS, {"T", "D", "I"}, {}, 1};

bool usable(float v) { return std::fabs(v) <= RAIN_INPUT_LIMIT; }

// The rainfall file being read: the table it fills, the block READER read last,
// the services of its stops, and the settings it reads.
struct RainFile {
  RainGauges& g;
  const BlockText& block;
  Services& svc;
  float depth_per_length;  // depth units per length unit
  float end_s;             // the run's end [s]
};

// The only gauge of a run without a rainfall file: no rain from 0 to the end of the run.
void dryGauge(RainGauges& g, float end_s) {
  g.n_gauges = 1;
  g.gauge_x[1] = 0.0f;
  g.gauge_y[1] = 0.0f;
  // "Not given", so that every element keeps the saturation of its own soil keys.
  g.gauge_sat[1] = -1.0f;
  g.gauge_first[1] = 1;
  g.gauge_npts[1] = 2;
  g.pt_time[1] = 0.0f;
  g.pt_depth[1] = 0.0f;
  g.pt_time[2] = end_s;
  g.pt_depth[2] = 0.0f;
}

void tooMuchData(Services& svc) { STOP(svc, " error - too much rainfall data"); }

// The gauge in messages about its keys: "gauge UPPER".
std::string gaugeWhere(const BlockText& block) { return "gauge " + block.name; }

// A value of the gauge's block that is there but is no number stops the run
// with the gauge's message for that key and the value as typed.
void requireNumber(const RainFile& f, const std::string& label, int status, const char* key, int n,
                   const char* message) {
  if (status == 3) ERRXIT(f.svc, label, std::string(message) + ": " + keyFault(f.block, gaugeWhere(f.block), key, n));
}

// "T has 7 values", or "the gauge gives no T".
std::string valuesOf(const char* key, int count) {
  if (count == 0) return std::string("the gauge gives no ") + key;
  return std::string(key) + " has " + std::to_string(count) + (count == 1 ? " value" : " values");
}

// The numbers of a key from value from on, up to the first that is missing or no number.
int numbersFrom(const BlockText& block, const char* key, int from) {
  int count = from - 1;
  for (int status = 0;; ++count) {
    float v = 0.0f;
    GETR(block, key, count + 1, v, status);
    if (status != 0) return count;
  }
}

// N counts the time/value pairs: data beyond the N-th pair would be dropped
// without a word, so they stop the run naming both counts.
void requireAllPairsCounted(const RainFile& f, const std::string& label, int n, const char* value_key) {
  const int times = numbersFrom(f.block, "T", n + 1);
  const int values = numbersFrom(f.block, value_key, n + 1);
  if (times == n && values == n) return;
  ERRXIT(f.svc, label,
         "number of data pairs (N) smaller than the data: " + f.block.source + ", " + gaugeWhere(f.block) + ": " +
             keyText(f.block, "N", 1) + ", but " + valuesOf("T", times) + " and " + value_key + " has " +
             std::to_string(values) + ": N must count every time/value pair");
}

// The stop of a pair that is not there: N promised more pairs than the key holds.
[[noreturn]] void pairMissing(const RainFile& f, const std::string& label, const char* message, const char* key,
                              int j) {
  ERRXIT(f.svc, label, std::string(message) + ": " + f.block.source + ", " + gaugeWhere(f.block) + ": " +
                           keyText(f.block, "N", 1) + ", but " + valuesOf(key, j - 1));
}

// A value that is a number but no rainfall datum: the run stops naming it and what it must be.
[[noreturn]] void valueOutOfRange(const RainFile& f, const std::string& label, const char* message, const char* key,
                                  int j, const char* right) {
  ERRXIT(f.svc, label, std::string(message) + ": " + f.block.source + ", " + gaugeWhere(f.block) + ": " +
                           keyText(f.block, key, j) + " " + right);
}

// The N time/value pairs of the gauge in the block text, from point store index
// next on, with the point past the end of the run when the data stop before it;
// depths stay cumulative depths, intensities become them. next moves past the
// gauge's last point.
void readPoints(RainFile& f, const std::string& label, int n, bool depth_form, int& next) {
  RainGauges& g = f.g;
  const float dpl = f.depth_per_length;
  const float end_s = f.end_s;
  const char* value_key = depth_form ? "D" : "I";
  const int first = next;
  float prev = NO_PREVIOUS_TIME;  // previous time of this gauge, rounded [min]
  float v0 = 0.0f;                // the gauge's first value
  int status = 0;
  for (int j = 1; j <= n; ++j) {
    float t = 0.0f;
    GETR(f.block, "T", j, t, status);
    requireNumber(f, label, status, "T", j, "time value missing or invalid");
    if (status != 0) pairMissing(f, label, "time value missing or invalid", "T", j);
    // Times before the start of the run have no place on the time grid.
    if (!usable(t) || t < 0.0f) ERRXIT(f.svc, label, "time value missing or invalid");
    if (t <= prev) ERRXIT(f.svc, label, "time not increasing");
    if (next > MAX_RAIN_POINTS) tooMuchData(f.svc);
    t = std::round(10.0f * t) / 10.0f;
    // Two times within the same tenth of a minute would make a breakpoint interval of no length.
    if (j > 1 && t <= prev) ERRXIT(f.svc, label, "time not increasing");
    prev = t;
    g.pt_time[static_cast<std::size_t>(next)] = t * SECONDS_PER_MIN;

    float v = 0.0f;
    GETR(f.block, value_key, j, v, status);
    requireNumber(f, label, status, value_key, j, "depth/intensity value missing or invalid");
    if (status != 0 && !depth_form && j == 1)
      ERRXIT(f.svc, label, "depth/intensity value missing or invalid: " + f.block.source + ", " + gaugeWhere(f.block) +
                               ": the gauge gives neither D (cumulative depths) nor I (intensities)");
    if (status != 0) pairMissing(f, label, "depth/intensity value missing or invalid", value_key, j);
    if (!usable(v)) ERRXIT(f.svc, label, "depth/intensity value missing or invalid");
    // A negative intensity would take rain away, and a negative cumulative
    // depth add the rain of its magnitude before the first time.
    if (v < 0.0f)
      valueOutOfRange(f, label, "depth/intensity value missing or invalid", value_key, j,
                      depth_form ? "is negative: a cumulative depth counts the rain since its start, 0 or more"
                                 : "is negative: an intensity is 0 or more");
    if (j == 1) v0 = v;
    // depths relative to the gauge's first value, so that they start at 0; intensities per hour
    g.pt_depth[static_cast<std::size_t>(next)] = depth_form ? (v - v0) / dpl : v / dpl;
    ++next;
  }
  requireAllPairsCounted(f, label, n, value_key);

  // Data ending before the run's end: the last value holds on past the end.
  if (g.pt_time[static_cast<std::size_t>(next - 1)] < end_s) {
    if (next > MAX_RAIN_POINTS) tooMuchData(f.svc);
    g.pt_time[static_cast<std::size_t>(next)] = end_s + 1.0f;
    g.pt_depth[static_cast<std::size_t>(next)] = g.pt_depth[static_cast<std::size_t>(next - 1)];
    ++next;
  }

  if (depth_form) {
    for (int k = first + 1; k < next; ++k)
      if (g.pt_depth[static_cast<std::size_t>(k)] < g.pt_depth[static_cast<std::size_t>(k - 1)])
        ERRXIT(f.svc, label, "decreasing depth value");
  } else {
    // rates [length/h] into cumulative depths [length]; each rate holds until the next time
    float rate = g.pt_depth[static_cast<std::size_t>(first)];
    g.pt_depth[static_cast<std::size_t>(first)] = 0.0f;
    for (int k = first + 1; k < next; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const float this_rate = g.pt_depth[i];
      g.pt_depth[i] = g.pt_depth[i - 1] + (g.pt_time[i] - g.pt_time[i - 1]) * rate / SECONDS_PER_HOUR;
      rate = this_rate;
    }
  }
}

// A depth gauge that also gives intensities: the depths are read, the intensities not.
void warnIntensitiesIgnored(const RainFile& f) {
  float v = 0.0f;
  int status = 0;
  GETR(f.block, "I", 1, v, status);
  if (status == 1) return;
  WARN(f.svc, f.block.source + ", " + gaugeWhere(f.block) + ": both depths and intensities are given (" + keyText(f.block, "D", 1) +
                  ", " + keyText(f.block, "I", 1) + "): the run reads the cumulative depths D and ignores the "
                  "intensities I; give one of them");
}

}  // namespace

void RAIN(RainGauges& g, BlockText& block, int unit, const RunConfig& cfg, const GlobalSettings& glob, Services& svc) {
  const float end_s = cfg.duration_min * SECONDS_PER_MIN;  // D, the run's end [s]
  g.n_gauges = 0;
  if (unit == -1) {
    dryGauge(g, end_s);
    return;
  }
  RainFile f{g, block, svc, glob.depth_per_length, end_s};

  bool first_without_coordinates = false;
  int next = 1;  // next free index of the point store
  std::string name;
  for (int ig = 1; ig <= MAX_GAUGES; ++ig) {
    int status = 0;
    READER(svc.files, unit, block, name, BLOCK_NAME_WIDTH, status);
    const std::string label = "rain gage " + name;
    if (status == 1) {
      if (ig == 1) {
        std::string id = cfg.rain_file_name.substr(0, FILE_ID_WIDTH);
        id.resize(FILE_ID_WIDTH, ' ');
        ERRXIT(svc, id, " eof encountered in rainfile");
      }
      break;
    }
    if (status == 2) ERRXIT(svc, label, "invalid data block: " + blockFault(block));
    if (status == 3) ERRXIT(svc, label, "block too big for data buffer: " + blockFault(block));
    for (const std::string& w : keyWarnings(block, GAUGE_KEYS, "rain gauge block"))
      WARN(svc, block.source + ", " + gaugeWhere(block) + ": " + w);
    // a decimal comma in a row, a number run into a key: a stop before any value is taken
    for (const BlockSlip& s : blockSlips(block, GAUGE_SHAPE)) {
      const std::string text = block.source + ", " + gaugeWhere(block) + ": " + s.text;
      if (s.stop) ERRXIT(svc, label, "invalid data block: " + text);
      WARN(svc, text);
    }
    if (ig == 2 && first_without_coordinates) ERRXIT(svc, label, "x or y coordinate missing or invalid");

    float x = 0.0f, y = 0.0f;
    GETR(block, "X", 1, x, status);
    requireNumber(f, label, status, "X", 1, "x coordinate missing or invalid");
    if (status != 0) {
      if (ig > 1) ERRXIT(svc, label, "x coordinate missing or invalid");
      first_without_coordinates = true;
      x = 0.0f;
    }
    GETR(block, "Y", 1, y, status);
    requireNumber(f, label, status, "Y", 1, "y coordinate missing or invalid");
    if (status != 0) {
      if (ig > 1) ERRXIT(svc, label, "y coordinate missing or invalid");
      first_without_coordinates = true;
      y = 0.0f;
    }
    float sat = -1.0f;
    GETR(block, "S", 1, sat, status);
    requireNumber(f, label, status, "S", 1, "initial saturation invalid");
    if (status != 0) sat = -1.0f;
    int n = 0;
    GETI(block, "N", 1, n, status);
    requireNumber(f, label, status, "N", 1, "number of data pairs not specified");
    if (status != 0 || n < 1) ERRXIT(svc, label, "number of data pairs not specified");

    float d1 = 0.0f;
    GETR(block, "D", 1, d1, status);
    requireNumber(f, label, status, "D", 1, "depth/intensity value missing or invalid");
    const bool depth_form = status == 0;
    if (depth_form) warnIntensitiesIgnored(f);

    const int first = next;
    readPoints(f, label, n, depth_form, next);

    g.n_gauges = ig;
    g.gauge_x[static_cast<std::size_t>(ig)] = x;
    g.gauge_y[static_cast<std::size_t>(ig)] = y;
    g.gauge_sat[static_cast<std::size_t>(ig)] = sat;
    g.gauge_first[static_cast<std::size_t>(ig)] = first;
    g.gauge_npts[static_cast<std::size_t>(ig)] = next - first;
    warnImplausibleRates(g, ig, block, depth_form, glob, svc);
  }
}
