// readSedimentKeys and sedimentKeysGiven — the sediment keys of a plane block.
#include "sediment/sediment_params.h"

#include <cmath>
#include <string>

#include "format/format.h"
#include "input/element_index.h"
#include "platform/fatal.h"
#include "sediment/sediment_keys.h"

namespace {

constexpr float FRACTION_SUM_TOLERANCE = 0.001f;  // how far the class fractions may sum from 1
// Beyond these no soil and no runoff is described, and the sums of a run would
// leave single precision.
constexpr float SPLASH_MAX = 1.0e10f;   // [kg s m^-4]
constexpr float SIZE_MAX_MM = 100.0f;   // cobbles are no sediment of the runoff [mm]
constexpr float DENSITY_MAX = 25.0f;    // denser than any mineral [g/cm^3]

struct KeyReader {
  const BlockText& block;
  int id;
  Services& svc;

  [[noreturn]] void stop(std::string_view key, int n, const std::string& right) const {
    ERRXIT(svc, "SEDIMENT", block.source + ", " + planeName(id) + ": " + keyText(block, key, n) + "; " + right);
  }
  // Value n of key; false when the block does not give it.
  bool read(std::string_view key, int n, float& value) const {
    int status = 0;
    float v = 0.0f;
    GETR(block, key, n, v, status);
    if (status == 3) ERRXIT(svc, "SEDIMENT", keyFault(block, planeName(id), key, n));
    if (status != 0) return false;
    if (!std::isfinite(v)) stop(key, n, "the value is out of range");
    value = v;
    return true;
  }
  // The values of a key that takes one per class (at most MAX_SEDIMENT_CLASSES).
  std::vector<float> list(std::string_view key) const {
    std::vector<float> values;
    float v = 0.0f;
    for (int n = 1; read(key, n, v); ++n) {
      if (n > MAX_SEDIMENT_CLASSES)
        stop(key, n, std::string(key) + " takes at most " + std::to_string(MAX_SEDIMENT_CLASSES) +
                         " values, one for each particle class");
      values.push_back(v);
    }
    return values;
  }
};

void readClasses(const KeyReader& keys, SedimentParams& p) {
  const std::vector<float> sizes = keys.list("SEDSIZE");
  const std::vector<float> fractions = keys.list("SEDFRAC");
  float density = 2.65f;
  if (keys.read("SEDDENS", 1, density) && !(density > 1.0f && density <= DENSITY_MAX))
    keys.stop("SEDDENS", 1, "the particle density is in g/cm^3, above the water's 1 and at most 25 (2.65 for quartz)");
  if (sizes.empty()) {
    if (!fractions.empty())
      keys.stop("SEDFRAC", 1, "SEDFRAC gives the fractions of the sizes SEDSIZE gives, and the block has no SEDSIZE");
    if (p.has_splash || p.has_cohesion)
      ERRXIT(keys.svc, "SEDIMENT",
             keys.block.source + ", " + planeName(keys.id) + ": SEDSIZE not found: the plane detaches soil (" +
                 (p.has_splash ? "SPLASH" : "COHESION") +
                 ") and needs the diameters of its particle classes, SEDSIZE = one to five sizes in mm");
    return;
  }
  for (std::size_t k = 0; k < sizes.size(); ++k)
    if (!(sizes[k] > 0.0f && sizes[k] <= SIZE_MAX_MM))
      keys.stop("SEDSIZE", static_cast<int>(k) + 1,
                "a particle diameter is positive and at most 100, in mm (0.2 for fine sand)");
  if (!fractions.empty() && fractions.size() != sizes.size())
    keys.stop("SEDFRAC", 1, "SEDFRAC gives " + std::to_string(fractions.size()) +
                                (fractions.size() == 1 ? " fraction for the " : " fractions for the ") +
                                std::to_string(sizes.size()) + " sizes of SEDSIZE; give one fraction for each size");
  float sum = 0.0f;
  for (std::size_t k = 0; k < fractions.size(); ++k) {
    if (fractions[k] < 0.0f || fractions[k] > 1.0f)
      keys.stop("SEDFRAC", static_cast<int>(k) + 1, "a fraction of the parent soil lies between 0 and 1");
    sum += fractions[k];
  }
  if (fractions.empty() && sizes.size() > 1)
    keys.stop("SEDSIZE", 1, "SEDSIZE gives " + std::to_string(sizes.size()) +
                                " sizes and the block has no SEDFRAC: give the share of each in the parent soil");
  if (!fractions.empty() && !(std::fabs(sum - 1.0f) <= FRACTION_SUM_TOLERANCE))
    keys.stop("SEDFRAC", 1, "the fractions sum to " + std::string(rtrim(ltrim(fmtG(sum, 12, 6)))) +
                                "; those of the parent soil sum to 1");
  for (std::size_t k = 0; k < sizes.size(); ++k)
    p.classes.push_back(GrainSize{.size_mm = sizes[k], .fraction = fractions.empty() ? 1.0f : fractions[k],
                                  .density = density});
}

}  // namespace

SedimentParams readSedimentKeys(const BlockText& block, int element_id, Services& svc) {
  const KeyReader keys{block, element_id, svc};
  SedimentParams p;
  p.has_splash = keys.read("SPLASH", 1, p.splash);
  if (p.has_splash && !(p.splash >= 0.0f && p.splash <= SPLASH_MAX))
    keys.stop("SPLASH", 1,
              "the splash coefficient is 0 to 1e10, in kg s m^-4 (1e6 to 1e7 for agricultural soils)");
  if (keys.read("DAMP", 1, p.damp) && p.damp < 0.0f)
    keys.stop("DAMP", 1, "the damping of the splash is 0 (none) or more, per mm of water depth (2 is usual)");
  p.has_cohesion = keys.read("COHESION", 1, p.cohesion);
  if (p.has_cohesion && (p.cohesion < 0.0f || p.cohesion > 1.0f))
    keys.stop("COHESION", 1, "the cohesion coefficient lies between 0 (no flow erosion) and 1");
  readClasses(keys, p);
  return p;
}

std::string sedimentKeysGiven(const BlockText& block) {
  std::string given;
  int count = 0;
  for (std::string_view key : SEDIMENT_KEYS) {
    float v = 0.0f;
    int status = 0;
    GETR(block, key, 1, v, status);
    if (status == 1) continue;
    given += (count == 0 ? "" : ", ") + std::string(key);
    ++count;
  }
  const std::size_t last = given.rfind(", ");
  if (last != std::string::npos) given.replace(last, 2, " and ");
  return given;
}
