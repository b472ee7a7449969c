// runElementsAtOnce — the element loop of --threads N (called by S2MAIN).
#include "shell/element_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <system_error>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "input/array_store.h"
#include "input/reader.h"
#include "microbes/microbial_record.h"
#include "microbes/transport.h"
#include "shell/element_processes.h"
#include "plane/plane_parts.h"
#include "platform/fatal.h"
#include "shell/cascade_relay.h"
#include "shell/element_files.h"
#include "shell/run_context.h"

namespace {

constexpr std::size_t JOBS_PER_THREAD = 32;  // elements read ahead of the one written next, per thread
// ... and in all: an element keeps its store, and on a very long time grid its
// scratch file, until its turn, so the files open at once stay well below the
// usual limit of 1024
constexpr std::size_t MAX_READ_AHEAD = 512;

struct ElementJob;

// A hand-off as the pool sees it.
struct Outflow : Handoff {
  // guarded by the pool's lock
  bool opened = false;           // laid out: a plane below may start beside it
  ElementJob* waiting = nullptr; // the plane that takes it, when it came before it could start
};

// One element block: what the driver read of it, what it gave, and the lines it wrote.
struct ElementJob {
  int number = 0;                  // block number in file order, from 1
  BlockText block;
  const ElementEntry* entry = nullptr;  // its identity, as the scan read it (run.elements outlives the job)
  ElementContext elem;
  MicrobialRecord mic;
  ElementFiles files;              // the files its turn opens first
  std::shared_ptr<Outflow> upstream;  // the outflow it takes in; null when none was left
  std::shared_ptr<Outflow> handoff;   // what it hands down; null when no block takes it

  Channels held;                   // output, microbial output and diagnostics, held
  std::ostringstream console_text;
  std::istringstream no_answers;   // an element never asks the console
  Console console;
  Services svc{held, console};

  ArrayStore store;                // its upstream plane's series, then its own
  std::vector<StoreOp> store_ops;  // its operations on the directory and the value table
  ElementResult result;
  long long substeps = 0;
  std::exception_ptr failure;      // the fault that ends the run at this element
  bool done = false;               // guarded by the pool's lock

  ElementJob() {
    console.out = &console_text;
    console.in = &no_answers;
    for (int unit : {OUT_UNIT, MIC_OUT_UNIT}) holdUnit(held, unit);
  }
};

// Worker threads running jobs, lowest block number first. A job whose plane
// takes an outflow starts once the plane above has laid its hand-off out (a
// cascade runs as a pipeline): the plane it waits for holds a worker, as do
// the planes that one waits for, so a wait ends.
class ElementPool {
 public:
  // As many of the threads as the system gives (size() tells).
  template <class Work>
  ElementPool(int threads, Work work) {
    try {
      for (int t = 0; t < threads; ++t)
        workers_.emplace_back([this, work] {
          for (ElementJob* job; (job = next()) != nullptr;) {
            work(*job, *this);
            finish(*job);
          }
        });
    } catch (const std::system_error&) {
      // fewer threads: the same output, later
    }
  }
  std::size_t size() const { return workers_.size(); }
  // The jobs running end; the ones waiting are dropped.
  ~ElementPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  ElementPool(const ElementPool&) = delete;
  ElementPool& operator=(const ElementPool&) = delete;

  // A job read by the driver: it runs once its upstream plane may be taken in (at once when it has none).
  void submit(ElementJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job.failure) {
      job.done = true;
    } else if (job.upstream && !job.upstream->opened) {
      job.upstream->waiting = &job;
    } else {
      ready_.push(&job);
      wake_.notify_one();
    }
  }
  // The job's plane has laid out what it hands down: in a pipeline the plane below may start.
  void opened(Outflow& handoff) {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff.opened = true;
    release(handoff);
  }
  void waitFor(const ElementJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&job] { return job.done; });
  }

 private:
  struct Later {
    bool operator()(const ElementJob* a, const ElementJob* b) const { return a->number > b->number; }
  };
  ElementJob* next() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return closing_ || !ready_.empty(); });
    if (closing_) return nullptr;
    ElementJob* job = ready_.top();
    ready_.pop();
    return job;
  }
  // The plane that waits for the hand-off, to run.
  void release(Outflow& handoff) {
    if (ElementJob* w = handoff.waiting) {
      handoff.waiting = nullptr;
      ready_.push(w);
      wake_.notify_one();
    }
  }
  void finish(ElementJob& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job.done = true;
      if (job.handoff && job.failure) tellStopped(*job.handoff);
      if (job.handoff && !job.failure) release(*job.handoff);
    }
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::priority_queue<ElementJob*, std::vector<ElementJob*>, Later> ready_;
  std::vector<std::thread> workers_;
  bool closing_ = false;
};

// What the driver keeps between blocks while it reads ahead.
struct ReadAhead {
  ElementContext counters;  // the element context as the last block read left it
  bool diagnostics_open = false;  // diagno.out is open once the blocks read so far are written
  std::set<int> handed_down;      // IDs some block takes as UP
  std::map<int, std::shared_ptr<Outflow>> outflows;  // outflows no block read so far has taken, by ID
  bool at_end = false;            // the file has ended, or a block stopped the run
  const ElementEntry* written = nullptr;  // the element written last, whose series the next one lets go
};

// The next element block, its options and microbial record, in file order; null
// at the end of the parameter file. A fault is kept in the job for its turn.
std::unique_ptr<ElementJob> readNextElement(Run& run, ReadAhead& ahead) {
  auto job = std::make_unique<ElementJob>();
  Services reading{run.files, job->console};  // the input files, the element's console
  try {
    std::string name;
    int status = 0;
    READER(run.files, PAR_UNIT, job->block, name, BLOCK_NAME_WIDTH, status);
    if (status == 1) {
      ahead.at_end = true;
      return nullptr;
    }
    if (status != 0) STOP(reading, " error - invalid input block: " + blockFault(job->block));
    ElementContext& e = job->elem;
    e = ahead.counters;
    startElement(e);
    ahead.counters = e;
    job->number = e.elements_done;
    job->entry = &scannedEntry(run, job->block, job->number, reading);
    const ElementEntry& entry = *job->entry;
    readElementOptions(job->block, entry, e, job->files, reading);
    if (job->files.diagnostics) ahead.diagnostics_open = true;
    if (ahead.diagnostics_open) holdUnit(job->held, DIAG_UNIT);
    job->mic = elementMicrobialRecord(run, reading, e.elements_done);
    e.element_id = job->mic.element_id;

    // The outflow it takes is the one left by the plane its UP names; a plane
    // that names itself finds none, as it has not run yet.
    if (entry.has_up) {
      auto it = ahead.outflows.find(entry.up);
      if (it != ahead.outflows.end()) {
        job->upstream = it->second;
        ahead.outflows.erase(it);
      }
    }
    if (entry.has_id && ahead.handed_down.count(entry.id)) {
      job->handoff = std::make_shared<Outflow>();
      ahead.outflows[entry.id] = job->handoff;
    }
  } catch (...) {
    job->failure = std::current_exception();
    ahead.at_end = true;
  }
  return job;
}

// The upstream plane's series and area, as the run's store would hold them:
// its rainfall whole, its outflow as the pipeline hands it down (all of it
// when the plane above has ended); returns the outflow's handle.
int seedUpstream(ArrayStore& store, Services& svc, Handoff& up) {
  const OutletHandoff& outlet = up.outlet;
  int rain = 0, outflow = 0;
  CLKNEW(store, outlet.id, "RA", rain);
  for (std::size_t k = 0; k < up.rain.size(); ++k) CLKPUT(store, svc, rain, static_cast<int>(k) + 1, up.rain[k]);
  CLKNEW(store, outlet.id, "RO", outflow);
  CLKPUT(store, svc, outflow, 1, up.outflow[0]);
  STORA(store, outlet.id, outlet.contrib_area);
  std::vector<float>().swap(up.rain);  // the store holds it now
  return outflow;
}

// The element's plane, on states of its own (called on a worker thread).
void runElementJob(const Run& run, ElementJob& job, ElementPool& pool) {
  try {
    auto plane = std::make_unique<PlaneState>();
    auto soil = std::make_unique<SoilState>();
    const OutletHandoff* up = job.upstream ? &job.upstream->outlet : nullptr;
    const ElementProcesses processes = elementProcesses(job.mic, run.cfg, run.sediment, *job.entry, up);
    CLERK(job.store, run.glob.nlast);
    const int up_outflow = job.upstream ? seedUpstream(job.store, job.svc, *job.upstream) : 0;
    job.store.log = &job.store_ops;
    writeMicrobialHeader(job.svc, job.mic, run.glob.unit_system);

    Outflow* down = job.handoff.get();
    CascadeRelay relay(job.store, job.svc, job.upstream.get(), up_outflow, down, [&pool, down] { pool.opened(*down); });
    PlaneParts parts{*plane,       *soil,      job.store, job.elem, job.block, *job.entry, up,
                     run.elements, run.gauges, job.mic,   run.glob, run.cfg,   job.svc,    processes.list, &relay};
    const OutletHandoff own = PLANE(parts);
    relay.ended(own);
    job.elem.element_id = job.entry->id;  // the writer names the element by its block's ID
    // taken in: let go, though the producer's job keeps the hand-off until its turn
    if (job.upstream) {
      job.upstream->outlet = OutletHandoff{};
      std::vector<float>().swap(job.upstream->outflow);
    }
    job.upstream.reset();
    job.store.log = nullptr;
    job.result = plane->result;
    job.substeps = plane->substeps_run;
  } catch (...) {
    job.failure = std::current_exception();
  }
}

// The element's turn in file order: its files, its held lines, its store
// operations and its block of the output file; its fault ends the run here.
void writeElementJob(Run& run, ElementJob& job, ReadAhead& ahead) {
  const ElementContext& e = job.elem;
  openElementFiles(run, e, job.files);
  for (int unit : {MIC_OUT_UNIT, DIAG_UNIT, OUT_UNIT}) passOn(job.held, run.files, unit);
  const std::string said = job.console_text.str();
  run.console.out->write(said.data(), static_cast<std::streamsize>(said.size()));
  if (job.failure) std::rethrow_exception(job.failure);

  releaseWrittenSeries(run.store, run.svc, ahead.written, ahead.handed_down);
  replayStoreOps(run.store, run.svc, job.store_ops);
  run.elem = e;
  writeElementBlock(run, job.result, job.store);
  ahead.written = job.entry;
  run.plane.substeps_run += job.substeps;
}

}  // namespace

bool runElementsAtOnce(Run& run, int threads) {
  ReadAhead ahead;
  ahead.counters = run.elem;
  ahead.diagnostics_open = isOpen(run.files, DIAG_UNIT);
  ahead.handed_down = upstreamIds(run.elements);
  const std::size_t read_ahead = std::min(JOBS_PER_THREAD * static_cast<std::size_t>(threads), MAX_READ_AHEAD);

  std::deque<std::unique_ptr<ElementJob>> jobs;  // read, not yet written, in file order
  const Run& inputs = run;
  ElementPool pool(threads, [&inputs](ElementJob& job, ElementPool& on) { runElementJob(inputs, job, on); });
  if (pool.size() == 0) return false;
  for (;;) {
    while (!ahead.at_end && jobs.size() < read_ahead) {
      std::unique_ptr<ElementJob> job = readNextElement(run, ahead);
      if (!job) break;
      pool.submit(*job);
      jobs.push_back(std::move(job));
    }
    if (jobs.empty()) break;
    pool.waitFor(*jobs.front());
    writeElementJob(run, *jobs.front(), ahead);
    jobs.pop_front();
  }
  return true;
}
