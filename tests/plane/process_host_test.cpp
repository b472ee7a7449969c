// The plane as the host of its processes: a second process, a conservative
// tracer of the rain written here on the transport kernel, runs beside the
// microbes on the same plane through the stages of PlaneProcess alone; its
// mass balance closes, it leaves at the rain's concentration once the plane
// runs steady, and the microbes give the same result with it as without.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "input/array_store.h"
#include "plane/microbes_process.h"
#include "plane/plane_parts.h"
#include "rain/rain_gauges.h"
#include "tests/support/test_services.h"
#include "tests/support/test_support.h"
#include "transport/kernel.h"

using namespace testing_support;

namespace {

// A tracer the rain brings at c_rain [mass/length^3]: no decay, carried into
// the soil with the water that soaks in; it books what the kernel reports
// [mass per unit width].
class RainTracer final : public PlaneProcess {
 public:
  explicit RainTracer(float c_rain) : c_rain_(c_rain) {}
  double brought = 0.0, inflow = 0.0, outlet = 0.0, soaked = 0.0, removed = 0.0, stored = 0.0;
  std::vector<float> conc;  // outlet concentration at the end of each time step
  int stages_reported = 0;

  int setUp(const ProcessGrid& grid, Services&) override {
    nodes_ = grid.nodes;
    return grid.nodes;
  }
  void openOutlet(OutletHandoff&, const OutletHandoff*, std::size_t points) override { conc.assign(points, 0.0f); }
  void takeInflow(const OutletHandoff*, int, double) override { q_.c_in = 0.0f; }
  void step(const FlowRecord& flow, const ProcessSubStep&, Services&) override {
    flow_ = &flow;
    advanceSubStep(work_, flow, std::span<Species>(&q_, 1), 0.0f, *this);
  }
  void handOff(const ProcessStepEnd& end, OutletHandoff&, Services&) override {
    if (end.completed) conc[static_cast<std::size_t>(end.j)] = q_.c_new[static_cast<std::size_t>(nodes_ - 1)];
  }
  void budget(const ProcessEventEnd&, OutletHandoff&) override {
    const TransportArray& water = heldWater(work_);
    for (int k = 1; k <= nodes_ - 1; ++k)
      stored += double(water[std::size_t(k)]) * double(q_.c_old[std::size_t(k)]);
  }
  void report(ElementResult&, Services&) override { ++stages_reported; }
  std::string_view transported() const override { return "tracer"; }

  // the kernel's client
  void beginSplit(const SplitStep& s) { delta_ = double(s.delta); }
  CellRate rate(int, int i, float) {
    const CellRate r{flow_->loss[std::size_t(i)], flow_->gain[std::size_t(i)] * c_rain_};
    brought += delta_ * double(r.source);
    return r;
  }
  void settle(int, int i, float, float c, float taken) {
    soaked += delta_ * double(flow_->loss[std::size_t(i)]) * double(c);
    removed += double(taken);
  }
  void endSplit(int, const SplitStep& s, const EdgeFluxes& e) {
    inflow += double(s.delta) * double(e.inflow);
    outlet += double(s.delta) * double(e.outlet);
  }

 private:
  float c_rain_;
  int nodes_ = 0;
  const FlowRecord* flow_ = nullptr;
  double delta_ = 0.0;
  Species q_;
  KernelWork work_;
};

// One plane of 11 nodes, 20 m long and 2 m wide, on a soil that takes water,
// under 30 mm/h for 40 min, run for 60 min in steps of 1 min.
struct PlaneRig {
  TempDir dir;
  TestServices io{dir.path};
  GlobalSettings glob;
  RunConfig cfg;
  ArrayStore store;
  RainGauges gauges;
  BlockText block;
  ElementEntry entry;
  ElementIndex elements;
  ElementContext elem;
  MicrobialRecord mic;
  std::unique_ptr<PlaneState> plane = std::make_unique<PlaneState>();
  std::unique_ptr<SoilState> soil = std::make_unique<SoilState>();

  PlaneRig() {
    cfg.duration_min = 60.0f;
    cfg.dt_min = 1.0f;
    cfg.use_courant = true;
    cfg.rain_file_name = "rig.rain";
    glob.dt_s = 60.0f;
    glob.nlast = 61;
    glob.nele = 9;
    writeFile(dir.path / "rig.par",
              "BEGIN PLANE\n ID = 1 L = 20 W = 2 SL = 0.02 MA = 0.03\n KS = 2 G = 100 DI = 0.25 PO = 0.45 SA = 0.2\nEND\n");
    writeFile(dir.path / "rig.rain", "BEGIN GAUGE1\n  N = 3\n  T = 0 40 90\n  I = 30 0 0\nEND GAUGE1\n");
    EXPECT_TRUE(openRead(io.files, RAIN_UNIT, "rig.rain"));
    RAIN(gauges, block, RAIN_UNIT, cfg, glob, io.svc);
    closeUnit(io.files, RAIN_UNIT);
    EXPECT_TRUE(openRead(io.files, PAR_UNIT, "rig.par"));
    std::string name;
    int status = -1;
    READER(io.files, PAR_UNIT, block, name, 10, status);
    EXPECT_EQ(status, 0);
    closeUnit(io.files, PAR_UNIT);
    for (int unit : {OUT_UNIT, MIC_OUT_UNIT}) EXPECT_TRUE(openWrite(io.files, unit, "out" + std::to_string(unit)));
    CLERK(store, glob.nlast);
    entry = ElementEntry{};
    entry.id_status = 0;
    entry.has_id = true;
    entry.id = 1;
    elements = {entry};
    elem.element_id = 1;
    // mode 3, only the rain carries microbes: P5 = 1, P11 = 1 MCU/ml, P12 = 0.01
    mic = MicrobialRecord{.element_id = 1, .mic_mode = 3, .mic_nodes = 11, .record = 1};
    mic.mic_par[4] = 1.0f;
    mic.mic_par[10] = 1.0f;
    mic.mic_par[11] = 0.01f;
  }

  OutletHandoff run(std::span<PlaneProcess* const> processes) {
    PlaneParts parts{*plane,   *soil,  store, elem, block,   entry, nullptr, elements,
                     gauges,   mic,    glob,  cfg,  io.svc,  processes};
    return PLANE(parts);
  }
};

double budgetIn(const MicrobialBudget& b) { return b.released + b.arrived + b.rain; }
double budgetOut(const MicrobialBudget& b) {
  return b.outlet + b.decayed + b.carried + b.exchanged + b.discarded + b.stored;
}

TEST(ProcessHost, ARainTracerRunsBesideTheMicrobesAndItsMassBalanceCloses) {
  PlaneRig alone;
  auto microbes_alone = std::make_unique<MicrobesProcess>(alone.mic);
  PlaneProcess* const only[] = {microbes_alone.get()};
  const OutletHandoff out_alone = alone.run(only);

  PlaneRig rig;
  auto microbes = std::make_unique<MicrobesProcess>(rig.mic);
  const float c_rain = 5.0f;  // [mass/m^3]
  RainTracer tracer(c_rain);
  PlaneProcess* const both[] = {microbes.get(), &tracer};
  const OutletHandoff out = rig.run(both);

  // the tracer's balance, per unit width
  ASSERT_GT(tracer.brought, 0.0);
  EXPECT_EQ(tracer.inflow, 0.0) << "no plane above";
  EXPECT_GT(tracer.outlet, 0.1 * tracer.brought);
  EXPECT_GT(tracer.soaked, 0.0) << "the soil takes water, and the tracer with it";
  const double accounted = tracer.outlet + tracer.soaked + tracer.removed + tracer.stored;
  EXPECT_NEAR(accounted, tracer.brought, 1e-4 * tracer.brought) << "what the rain brought is accounted for";
  // rain-borne and conservative in the water: it leaves at the rain's concentration
  EXPECT_NEAR(tracer.conc[41], c_rain, 1e-3f * c_rain) << "outlet concentration at the end of the rain";
  EXPECT_EQ(tracer.stages_reported, 1);

  // the microbes close as well, and the second process leaves them as they were
  const MicrobialBudget& b = rig.plane->result.microbes;
  EXPECT_NEAR(budgetOut(b), budgetIn(b), 1e-4 * budgetIn(b));
  const MicrobialBudget& a = alone.plane->result.microbes;
  EXPECT_EQ(b.rain, a.rain);
  EXPECT_EQ(b.outlet, a.outlet);
  EXPECT_EQ(b.stored, a.stored);
  EXPECT_EQ(out.microbes.conc, out_alone.microbes.conc);
  EXPECT_EQ(out.microbes.load, out_alone.microbes.load);
  EXPECT_EQ(out.volume, out_alone.volume);
}

}  // namespace
