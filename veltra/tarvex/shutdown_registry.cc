// The shutdown registry: a growable array of callbacks under a mutex.
#include "veltra/tarvex/shutdown_registry.h"

#include <algorithm>

namespace veltra::tarvex {
namespace {

bool shutdown_done = false;

// Created on first use, freed by RunShutdownCallbacks.
ShutdownRegistry*& RegistryPointer() {
  static ShutdownRegistry* registry = new ShutdownRegistry();
  return registry;
}

}  // namespace

ShutdownRegistry::~ShutdownRegistry() {
  std::reverse(callbacks_.begin(), callbacks_.end());
  for (const Entry& entry : callbacks_) entry.function(entry.argument);
}

void ShutdownRegistry::Add(Callback function, void* argument) {
  std::lock_guard<std::mutex> lock(mutex_);
  callbacks_.push_back({function, argument});
}

void RegisterShutdownCallback(ShutdownRegistry::Callback function,
                              void* argument) {
  ShutdownRegistry*& registry = RegistryPointer();
  // After a shutdown nothing runs the callbacks any more; a late registrant
  // still gets a registry rather than a crash, and its object simply lives on.
  if (registry == nullptr) registry = new ShutdownRegistry();
  registry->Add(function, argument);
}

namespace internal {
void CallShutdownFunction(void* function) {
  reinterpret_cast<void (*)()>(function)();
}
}  // namespace internal

void OnShutdown(void (*function)()) {
  RegisterShutdownCallback(&internal::CallShutdownFunction,
                           reinterpret_cast<void*>(function));
}

void RunShutdownCallbacks() {
  if (shutdown_done) return;
  ShutdownRegistry*& registry = RegistryPointer();
  delete registry;
  registry = nullptr;
  shutdown_done = true;
}

}  // namespace veltra::tarvex
