// descriptor_startup_bench: the start-up of a program built from many schema
// files. Each generated file hands its serialized description to the
// generated database at start-up, which indexes it without building
// anything; the first lookup through the pool then merges the index and
// builds the one file it names. Every iteration does exactly that on a fresh
// database and pool, so the time per iteration is one program's start-up
// cost of its descriptions.
//
//   startup_files/<N>      N files of one message each, in 16 packages
//   startup_messages/<N>   one file of N messages
//   register_files/<N>     the registration of the N files alone, no lookup
//   register_messages/<N>  the registration of the one file alone
//
// The time should grow in proportion to N: each family reports the fitted
// complexity after its sizes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/harness.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/encoded_descriptor_database.h"

namespace {

using veltra::tarvex::DescriptorTvx;
using veltra::tarvex::FieldDescriptorTvx;
using veltra::tarvex::FileDescriptorTvx;

constexpr int kPackages = 16;

// A message as small schemas declare them: an id and a name.
void FillMessage(const std::string& name, DescriptorTvx* message) {
  message->set_name(name);
  FieldDescriptorTvx* id = message->add_field();
  id->set_name("id");
  id->set_number(1);
  id->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  id->set_type(FieldDescriptorTvx::TYPE_INT64);
  FieldDescriptorTvx* label = message->add_field();
  label->set_name("label");
  label->set_number(2);
  label->set_label(FieldDescriptorTvx::LABEL_OPTIONAL);
  label->set_type(FieldDescriptorTvx::TYPE_STRING);
}

std::string PackageOf(int index) { return "startup.p" + std::to_string(index % kPackages); }

// The serialized files of one fixture, and the full name of the message the
// first lookup asks for. The bytes live as long as the program, as
// generated code's descriptions do.
struct Descriptions {
  std::vector<std::string> files;
  std::string first_lookup;
};

std::unique_ptr<Descriptions> ManyFiles(int count) {
  auto made = std::make_unique<Descriptions>();
  made->files.reserve(count);
  for (int i = 0; i < count; ++i) {
    FileDescriptorTvx file;
    file.set_name("startup/f" + std::to_string(i) + ".tvx");
    file.set_package(PackageOf(i));
    file.set_syntax("tvx2");
    FillMessage("M" + std::to_string(i), file.add_message_type());
    if (!file.SerializeToString(&made->files.emplace_back())) made->files.back().clear();
  }
  const int middle = count / 2;
  made->first_lookup = PackageOf(middle) + ".M" + std::to_string(middle);
  return made;
}

std::unique_ptr<Descriptions> ManyMessages(int count) {
  auto made = std::make_unique<Descriptions>();
  FileDescriptorTvx file;
  file.set_name("startup/all.tvx");
  file.set_package("startup");
  file.set_syntax("tvx2");
  for (int i = 0; i < count; ++i) FillMessage("M" + std::to_string(i), file.add_message_type());
  if (!file.SerializeToString(&made->files.emplace_back())) made->files.back().clear();
  made->first_lookup = "startup.M" + std::to_string(count / 2);
  return made;
}

// Made once per size, outside the measured loop.
const Descriptions& Cached(std::map<int, std::unique_ptr<Descriptions>>* cache, int size,
                           std::unique_ptr<Descriptions> (*make)(int)) {
  std::unique_ptr<Descriptions>& slot = (*cache)[size];
  if (slot == nullptr) slot = make(size);
  return *slot;
}

// Registers every file with `database`, through the call that the generated
// database's registration makes. Null, or what went wrong.
const char* RegisterAll(const Descriptions& descriptions,
                        veltra::tarvex::EncodedDescriptorDatabase* database) {
  for (const std::string& file : descriptions.files) {
    if (!database->Add(file.data(), static_cast<int32_t>(file.size()))) {
      return "the database refused a file";
    }
  }
  return nullptr;
}

// The registration into a fresh database, then the first lookup through a
// pool over it. The generated pool resolves imports lazily besides; these
// files have none.
const char* StartUpOnce(const Descriptions& descriptions) {
  veltra::tarvex::EncodedDescriptorDatabase database;
  if (const char* error = RegisterAll(descriptions, &database)) return error;
  veltra::tarvex::DescriptorPool pool(&database, nullptr);
  const veltra::tarvex::Descriptor* type = pool.FindMessageTypeByName(descriptions.first_lookup);
  if (type == nullptr) return "the first lookup found nothing";
  benchmark::internal::KeepPointerAlive(type);
  return nullptr;
}

const char* RegisterOnce(const Descriptions& descriptions) {
  veltra::tarvex::EncodedDescriptorDatabase database;
  return RegisterAll(descriptions, &database);
}

void Measure(benchmark::State& state, const Descriptions& descriptions,
             const char* (*once)(const Descriptions&)) {
  while (state.KeepRunning()) {
    // A failure ends the loop at the next KeepRunning.
    if (const char* error = once(descriptions)) state.FailWithError(error);
  }
  state.SetComplexityN(state.arguments()[0]);
  state.SetItemsCount(static_cast<int64_t>(state.iteration_count()) * state.arguments()[0]);
}

std::map<int, std::unique_ptr<Descriptions>> file_cache;
std::map<int, std::unique_ptr<Descriptions>> message_cache;

void StartupFiles(benchmark::State& state) {
  Measure(state, Cached(&file_cache, state.arguments()[0], &ManyFiles), &StartUpOnce);
}
void StartupMessages(benchmark::State& state) {
  Measure(state, Cached(&message_cache, state.arguments()[0], &ManyMessages), &StartUpOnce);
}
void RegisterFiles(benchmark::State& state) {
  Measure(state, Cached(&file_cache, state.arguments()[0], &ManyFiles), &RegisterOnce);
}
void RegisterMessages(benchmark::State& state) {
  Measure(state, Cached(&message_cache, state.arguments()[0], &ManyMessages), &RegisterOnce);
}

void Register(const char* name, benchmark::internal::FunctionBenchmark::Function body) {
  benchmark::RegisterBenchmarkObject(new benchmark::internal::FunctionBenchmark(name, body))
      ->AddArgument(2500)
      ->AddArgument(10000)
      ->AddArgument(40000)
      ->SetComplexity(benchmark::Complexity::kAuto);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::InitFromCommandLine(&argc, argv);
  Register("startup_files", &StartupFiles);
  Register("startup_messages", &StartupMessages);
  Register("register_files", &RegisterFiles);
  Register("register_messages", &RegisterMessages);
  benchmark::RunAllBenchmarks();
  return 0;
}
