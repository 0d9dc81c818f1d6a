// How the reports of a pool's builds reach its collector or the log. A pool
// without a lock keeps them until BuildFile's build has ended, then
// delivers them under its reporting desk. A pool with one keeps them while
// the lock is held (MaybeLock); once released, they are
// delivered under the pool's reporting desk, or, when the thread still
// holds another pool's lock, wait in the thread's waiting reports until its
// outermost pool lock is released: no collector or log handler runs while
// its thread holds a pool lock, and each may look things up in any pool.
// A collector may also destroy the pool it reports for: each delivery holds
// the pool's desk, which outlives it, and the lookup then returns null
// without reading the pool again.
#include "veltra/tarvex/descriptor_pool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"

namespace veltra::tarvex {

// ------------------------------------------------------------ the pool lock

namespace {
// How many pool locks this thread holds (MaybeLock).
thread_local int pool_locks_held = 0;
#ifdef TARVEX_CHECK_POOL_LOCKS
// The pool locks this thread holds, innermost first, linked through
// MaybeLock::outer_.
thread_local const void* held_pool_locks = nullptr;
#endif
}  // namespace

struct DescriptorPool::WaitingReports {
  std::shared_ptr<ReportingDesk> desk;
  std::vector<DeferredReport> reports;
};

std::vector<DescriptorPool::WaitingReports>*& DescriptorPool::ThisThreadsWaitingReports() {
  // Made when a report first has to wait and deleted once delivered: a
  // plain pointer, so nothing is left to destroy when the thread ends (nor
  // anything destroyed already for a lookup made at exit).
  thread_local std::vector<WaitingReports>* waiting = nullptr;
  return waiting;
}

void DescriptorPool::AddWaitingReports(std::vector<WaitingReports>* waiting,
                                       const std::shared_ptr<ReportingDesk>& desk,
                                       std::vector<DeferredReport>* reports) {
  for (WaitingReports& entry : *waiting) {
    if (entry.desk != desk) continue;
    for (DeferredReport& report : *reports) entry.reports.push_back(std::move(report));
    reports->clear();
    return;
  }
  waiting->push_back({desk, std::move(*reports)});
  reports->clear();
}

void DescriptorPool::CheckLockNotHeld(const DescriptorPool* pool, const char* entry_point) {
#ifdef TARVEX_CHECK_POOL_LOCKS
  if (pool->mutex_ == nullptr) return;
  for (const auto* held = static_cast<const MaybeLock*>(held_pool_locks); held != nullptr;
       held = held->outer_) {
    if (held->pool_ != pool) continue;
    TVX_LOG(FATAL)
        .AppendText("CHECK failed: pool lock not held by this thread: ")
        .AppendString(entry_point)
        .AppendText(" was called by a thread that already holds this pool's lock (taken by ")
        .AppendString(held->entry_point_)
        .AppendText("); it would wait for itself for ever.");
  }
#else
  (void)pool;
  (void)entry_point;
#endif
}

DescriptorPool::MaybeLock::MaybeLock(const DescriptorPool* pool, const char* entry_point,
                                     std::vector<DeferredReport>* reports)
    : pool_(pool->mutex_ != nullptr ? pool : nullptr), reports_(reports) {
  if (pool_ == nullptr) return;
  CheckLockNotHeld(pool_, entry_point);
  pool_->mutex_->lock();
  ++pool_locks_held;
#ifdef TARVEX_CHECK_POOL_LOCKS
  entry_point_ = entry_point;
  outer_ = static_cast<const MaybeLock*>(held_pool_locks);
  held_pool_locks = this;
#else
  (void)entry_point;
#endif
}

DescriptorPool::MaybeLock::~MaybeLock() {
  if (pool_ == nullptr) return;
#ifdef TARVEX_CHECK_POOL_LOCKS
  held_pool_locks = outer_;
#endif
  // A pool's lock is never taken twice by one thread, so whatever its builds
  // deferred belongs to this scope's caller.
  if (!pool_->deferred_reports_.empty()) reports_->swap(pool_->deferred_reports_);
  --pool_locks_held;
  pool_->mutex_->unlock();
}

// ------------------------------------------------------- deferred reports

DescriptorPool::DeferredReport::DeferredReport(std::shared_ptr<const ReportingBuild> build,
                                               BuildReport report)
    : build(std::move(build)), report(std::move(report)) {}
DescriptorPool::DeferredReport::DeferredReport(DeferredReport&&) noexcept = default;
DescriptorPool::DeferredReport& DescriptorPool::DeferredReport::operator=(
    DeferredReport&&) noexcept = default;
DescriptorPool::DeferredReport::~DeferredReport() = default;

bool DescriptorPool::HandOnReports(std::vector<DeferredReport>* reports) const {
  std::vector<WaitingReports>*& waiting = ThisThreadsWaitingReports();
  if (pool_locks_held > 0) {
    if (reports->empty()) return true;
    // Only a pool with a lock defers reports, so `reporting_desk_` is set.
    if (waiting == nullptr) waiting = new std::vector<WaitingReports>;
    AddWaitingReports(waiting, reporting_desk_, reports);
    return true;
  }
  if (waiting == nullptr && reports->empty()) return true;
  // Everything is taken out before delivery begins: a collector's own
  // lookups start with nothing waiting, and when a collector throws, what
  // is left goes with these locals. A collector may destroy this pool: the
  // pool is not read once the first collector is called, and its desk,
  // held here, tells whether it is still there.
  const std::shared_ptr<ReportingDesk> own_desk = reporting_desk_;
  if (waiting == nullptr) {
    std::vector<DeferredReport> own = std::move(*reports);
    reports->clear();
    DeliverReports(*own_desk, &own);
  } else {
    std::unique_ptr<std::vector<WaitingReports>> taken(waiting);
    waiting = nullptr;
    if (!reports->empty()) AddWaitingReports(taken.get(), own_desk, reports);
    for (WaitingReports& entry : *taken) DeliverReports(*entry.desk, &entry.reports);
  }
  // Read without the desk's lock, which a delivery on another thread may
  // hold for as long as its collector's call lasts. A pool without a lock
  // defers nothing to here, and may have no desk.
  return own_desk == nullptr || !own_desk->closed.load();
}

void DescriptorPool::DeliverReports(ReportingDesk& desk, std::vector<DeferredReport>* reports) {
  std::lock_guard<std::recursive_mutex> reporting(desk.mutex);
  for (DeferredReport& deferred : *reports) {
    // A collector may destroy its own pool; the caller holds the desk.
    if (desk.closed) return;
    if (deferred.unparsed != nullptr) {
      deferred.report.text += UnparsedOptionsText(*deferred.unparsed, *deferred.attempt);
    }
    DeliverReport(*deferred.build, deferred.report);
  }
}

bool DescriptorPool::DeliverBuildReports() {
  if (deferred_reports_.empty()) return true;
  // Taken out first: a collector may build into this pool again, and its
  // reports are its own build's to deliver.
  std::vector<DeferredReport> reports = std::move(deferred_reports_);
  deferred_reports_.clear();
  if (reporting_desk_ == nullptr) reporting_desk_ = std::make_shared<ReportingDesk>();
  const std::shared_ptr<ReportingDesk> desk = reporting_desk_;
  DeliverReports(*desk, &reports);
  return !desk->closed.load();
}

std::string DescriptorPool::UnparsedOptionsText(const Message& unparsed, const Message& attempt) {
  return unparsed.ToShortDebugText() + "\nParsing attempt:  " + attempt.ToShortDebugText();
}

// ------------------------------------------------------------- delivery

namespace {
// Numbers builds that report, from 1.
std::atomic<uint64_t> last_build_serial{0};
// The build whose error the log received last, on any thread: an error of
// another build needs its own file's heading first.
std::atomic<uint64_t> build_of_last_logged_error{0};
}  // namespace

std::shared_ptr<const DescriptorPool::ReportingBuild> DescriptorPool::NewReportingBuild(
    ErrorCollector* collector, const std::string& filename,
    std::shared_ptr<const FileDescriptorTvx> description) {
  return std::make_shared<const ReportingBuild>(
      ReportingBuild{collector, filename, std::move(description),
                     last_build_serial.fetch_add(1, std::memory_order_relaxed) + 1});
}

void DescriptorPool::DeliverReport(const ReportingBuild& build, const BuildReport& report) {
  ErrorCollector* collector = build.collector;
  if (report.warning) {
    if (collector != nullptr) {
      collector->AddWarning(build.filename, report.element_name, report.descriptor,
                            report.location, report.text);
    } else {
      TVX_LOG(WARNING)
          .AppendString(build.filename)
          .AppendText(" ")
          .AppendString(report.element_name)
          .AppendText(": ")
          .AppendString(report.text);
    }
    return;
  }
  if (collector != nullptr) {
    if (report.value_place.line >= 0) {
      collector->AddErrorInOptionValue(build.filename, report.element_name, report.descriptor,
                                       report.value_place.line, report.value_place.column,
                                       report.text);
    } else {
      collector->AddError(build.filename, report.element_name, report.descriptor,
                          report.location, report.text);
    }
    return;
  }
  // A build's first error always finds another build's mark here.
  if (build_of_last_logged_error.exchange(build.serial, std::memory_order_relaxed) !=
      build.serial) {
    TVX_LOG(ERROR)
        .AppendText("Invalid tvx descriptor for file \"")
        .AppendString(build.filename)
        .AppendText("\":");
  }
  TVX_LOG(ERROR)
      .AppendText("  ")
      .AppendString(report.element_name)
      .AppendText(": ")
      .AppendString(report.text);
}

DescriptorPool::ErrorCollector::~ErrorCollector() = default;

void DescriptorPool::ErrorCollector::AddErrorInOptionValue(const std::string& filename,
                                                           const std::string& element_name,
                                                           const Message* descriptor, int32_t,
                                                           int32_t, const std::string& message) {
  AddError(filename, element_name, descriptor, ErrorLocation::OPTION_VALUE, message);
}

void DescriptorPool::ErrorCollector::AddWarning(const std::string&, const std::string&,
                                                const Message*, ErrorLocation,
                                                const std::string&) {}

}  // namespace veltra::tarvex
