// The CI form of a fuzz target: a plain program, linked with the target's
// LLVMFuzzerTestOneInput, that replays every file of the directories it is
// given (seed corpus, regressions) and then a fixed number of deterministic
// mutations of them. A finding aborts the program, as it would the fuzzer.
//   <target>_replay [--mutations=N] [--max-mutated-size=N] <dir or file>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// splitmix64: the same sequence on every machine and every run.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

// Bytes that mean something to a varint, tag or length decoder.
constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x0b, 0x0c,
                                    0x10, 0x1a, 0x7f, 0x80, 0xff, 0xfe, 0xef};

void Mutate(std::string* input, const std::vector<std::string>& all, Random* random) {
  const int steps = 1 + static_cast<int>(random->Below(3));
  for (int step = 0; step < steps; ++step) {
    std::string& s = *input;
    // The first byte selects the type in several targets: leave it alone
    // most of the time.
    const size_t from = s.size() > 1 && random->Below(8) != 0 ? 1 : 0;
    const size_t span = s.size() - std::min(from, s.size());
    const size_t at = from + random->Below(span + 1);
    switch (random->Below(8)) {
      case 0:
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << random->Below(8)));
        break;
      case 1:
        if (at < s.size()) s[at] = static_cast<char>(kInteresting[random->Below(sizeof(kInteresting))]);
        break;
      case 2:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at),
                 static_cast<char>(kInteresting[random->Below(sizeof(kInteresting))]));
        break;
      case 3:
        if (at < s.size()) s.erase(at, 1 + random->Below(std::min<size_t>(8, s.size() - at)));
        break;
      case 4:
        s.resize(at);
        break;
      case 5: {
        // Repeats a run: lengths and nesting then disagree with the bytes.
        if (at >= s.size()) break;
        const size_t length = 1 + random->Below(std::min<size_t>(32, s.size() - at));
        s.insert(at, s.substr(at, length));
        break;
      }
      case 6: {
        const std::string& other = all[random->Below(all.size())];
        if (other.size() < 2) break;
        const size_t start = 1 + random->Below(other.size() - 1);
        s.insert(at, other.substr(start, 1 + random->Below(std::min<size_t>(64, other.size() - start))));
        break;
      }
      default:
        if (at < s.size()) s[at] = static_cast<char>(random->Next());
        break;
    }
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t mutations = 2000;
  size_t max_mutated_size = 2048;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mutations=", 12) == 0) {
      mutations = std::strtoul(argv[i] + 12, nullptr, 10);
    } else if (std::strncmp(argv[i], "--max-mutated-size=", 19) == 0) {
      max_mutated_size = std::strtoul(argv[i] + 19, nullptr, 10);
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  std::vector<fs::path> files;
  for (const fs::path& path : paths) {
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(path)) {
      files.push_back(path);
    } else {
      std::fprintf(stderr, "replay: no such file or directory: %s\n", path.c_str());
      return 2;
    }
  }
  // Directory order differs between file systems; the mutations must not.
  std::sort(files.begin(), files.end());
  std::vector<std::string> inputs;
  for (const fs::path& file : files) {
    inputs.push_back(ReadFile(file));
    std::fprintf(stderr, "replay: %s\n", file.c_str());
    Run(inputs.back());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  Random random(0x7a72766578ULL);
  for (size_t i = 0; i < mutations; ++i) {
    std::string input = inputs[i % inputs.size()];
    if (input.size() > max_mutated_size) input.resize(max_mutated_size);
    Mutate(&input, inputs, &random);
    Run(input);
  }
  std::printf("replayed %zu inputs and %zu mutations\n", inputs.size(), mutations);
  return 0;
}
