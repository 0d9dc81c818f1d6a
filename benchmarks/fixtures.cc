// The shared part of the fixtures: payload copies, the type lookup and the
// family name.
#include "benchmarks/fixtures.h"

#include <iostream>

#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/message_factory.h"

namespace quillrun {

Fixture::Fixture(const benchmarks::BenchmarkDataset& dataset, const std::string& suffix) {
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
}

}  // namespace quillrun
