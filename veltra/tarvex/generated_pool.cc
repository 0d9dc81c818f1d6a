// The process-wide generated pool: built-in schema files become descriptors
// only when one of their names is first looked up.
#include <mutex>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_database.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {

DescriptorPool* DescriptorPool::InternalGeneratedPool() {
  static DescriptorPool* const generated_pool = [] {
    auto* pool = new DescriptorPool(GeneratedDatabase(), nullptr);
    pool->enforce_dependencies_ = false;
    pool->lazily_build_dependencies_ = true;
    RegisterShutdownCallback([](void* object) { delete static_cast<DescriptorPool*>(object); },
                             pool);
    return pool;
  }();
  return generated_pool;
}

const DescriptorPool* DescriptorPool::GeneratedPool() {
  DescriptorPool* pool = InternalGeneratedPool();
  // The descriptor schema's own types are built (once) before the pool is
  // handed out, so callers always find them.
  DescriptorTvx::default_instance().TypeMetadata();
  return pool;
}

}  // namespace veltra::tarvex
