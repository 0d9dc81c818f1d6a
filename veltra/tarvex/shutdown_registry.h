// The shutdown registry: deleters of process-lifetime objects.
//
// Singletons of the runtime (the global empty string, the generated pool and
// database, the generated factory, the extension registry, ...) are never
// destroyed by ordinary static destruction. Each registers a deleter when it
// is built; RunShutdownCallbacks runs them all once, newest first, for a
// program that wants a clean shutdown of the library.
#ifndef VELTRA_TARVEX_SHUTDOWN_REGISTRY_H_
#define VELTRA_TARVEX_SHUTDOWN_REGISTRY_H_

#include <cstddef>
#include <mutex>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class ShutdownRegistry {
 public:
  using Callback = void (*)(void* argument);

  ShutdownRegistry() = default;
  ShutdownRegistry(const ShutdownRegistry&) = delete;
  ShutdownRegistry& operator=(const ShutdownRegistry&) = delete;
  // Runs every callback in reverse registration order, without the lock.
  ~ShutdownRegistry();

  void Add(Callback function, void* argument);

 private:
  struct Entry {
    Callback function;
    void* argument;
  };

  std::mutex mutex_;
  std::vector<Entry> callbacks_;  // in registration order
};

// Appends {function, argument} to the registry, creating it on first use.
// Safe from any thread.
void RegisterShutdownCallback(ShutdownRegistry::Callback function,
                              void* argument);
// Registers a function without arguments.
void OnShutdown(void (*function)());
// Runs the registered callbacks once, newest first, then discards the
// registry; later calls do nothing. Must run alone, when no other thread
// uses the library.
void RunShutdownCallbacks();

namespace internal {
// Calls `function` as a function without arguments.
void CallShutdownFunction(void* function);
}  // namespace internal

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_SHUTDOWN_REGISTRY_H_
