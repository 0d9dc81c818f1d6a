// The shared part of the fixtures: payload copies, the type lookup, the
// family name and the record of datasets that cannot be measured.
#include "benchmarks/fixtures.h"

#include <atomic>
#include <iostream>

#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/message_factory.h"

namespace quillrun {
namespace {

std::atomic<bool> dataset_failed{false};

}  // namespace

bool AnyDatasetFailed() { return dataset_failed.load(); }

Fixture::Fixture(const benchmarks::BenchmarkDataset& dataset, const std::string& suffix)
    : dataset_name_(dataset.name()) {
  payload_copies_.reserve(dataset.payload_size());
  for (const std::string& payload : dataset.payload()) payload_copies_.push_back(payload);

  const veltra::tarvex::Descriptor* type =
      veltra::tarvex::DescriptorPool::GeneratedPool()->FindMessageTypeByName(
          dataset.message_name());
  if (type == nullptr) {
    std::cerr << "Couldn't find message named '" << dataset.message_name() << "\n";
  } else {
    // Builds the schema file's type metadata on first use.
    prototype_ = veltra::tarvex::MessageFactory::ForGeneratedTypes()->GetPrototype(type);
  }

  SetFamilyName((dataset.name() + suffix).c_str());
  if (payload_copies_.empty()) {
    // A loop over nothing would report a time per iteration of nothing.
    setup_error_ = "dataset '" + dataset_name_ + "' holds no payloads";
    dataset_failed.store(true);
  }
}

void Fixture::RecordBadPayload(size_t index) {
  setup_error_ = "payload " + std::to_string(index) + " of dataset '" + dataset_name_ +
                 "' does not parse";
  dataset_failed.store(true);
}

}  // namespace quillrun
