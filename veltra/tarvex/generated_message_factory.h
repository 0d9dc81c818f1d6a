// GeneratedMessageFactory: the process-wide factory of every message type
// compiled into the program (MessageFactory::ForGeneratedTypes).
//
// Each schema file's table is entered at registration. Types are entered a
// whole file at a time, on the first prototype request for any type of the
// file: the request builds the file's metadata and gives the factory every
// type of the file with its default instance. Later requests cost one
// locked pointer-hash lookup.
#ifndef VELTRA_TARVEX_GENERATED_MESSAGE_FACTORY_H_
#define VELTRA_TARVEX_GENERATED_MESSAGE_FACTORY_H_

#include <cstddef>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "veltra/tarvex/message_factory.h"

namespace veltra::tarvex {
namespace internal {
struct GeneratedFileTable;
}  // namespace internal

class GeneratedMessageFactory final : public MessageFactory {
 public:
  // Created on first call; its deleter goes to the shutdown registry.
  static GeneratedMessageFactory* Instance();

  // Enters the table under its file name; FATAL when the name is taken.
  void AddFileTable(const internal::GeneratedFileTable* table);
  // Enters a type; a type already present keeps its first entry (ERROR).
  void AddType(const Descriptor* type, const Message* prototype);
  // Null, without any record, for a type outside the generated pool.
  const Message* GetPrototype(const Descriptor* type) override;

  ~GeneratedMessageFactory() override = default;

 private:
  // h = 5 * h + b over the name's bytes, each taken as a signed byte.
  struct FileNameHash {
    size_t operator()(std::string_view name) const {
      size_t hash = 0;
      for (char c : name) hash = 5 * hash + static_cast<size_t>(static_cast<signed char>(c));
      return hash;
    }
  };

  GeneratedMessageFactory();
  static void Destroy(void* factory);

  // Guards files_: lazy registration may add to it while another thread
  // looks a file up.
  std::mutex files_mutex_;
  std::unordered_map<std::string_view, const internal::GeneratedFileTable*, FileNameHash> files_;
  std::mutex mutex_;
  std::unordered_map<const Descriptor*, const Message*> types_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_GENERATED_MESSAGE_FACTORY_H_
