#include "tools/tvxgen/plugin_driver.h"

#include "tools/tvxgen/plugin_output.h"
#include "tools/tvxgen/plugin_process.h"
#include "tools/tvxgen/plugin_request.h"
#include "tools/tvxgen/plugin_response.h"
#include "tools/tvxgen/shown_text.h"

namespace tvxgen {

namespace {

// A generator's error names the file it concerns when it can; otherwise it
// is reported against the first file of the request.
std::string ErrorLine(const std::string& error, const std::vector<std::string>& targets) {
  for (const std::string& target : targets) {
    if (error.compare(0, target.size() + 2, target + ": ") == 0) return error;
  }
  return targets.empty() ? error : targets.front() + ": " + error;
}

}  // namespace

bool RunPlugin(const PluginOptions& options, const SchemaSet& schemas,
               const std::vector<std::string>& targets, OutputSet* outputs,
               std::ostream& err) {
  const std::string prefix = "tvxgen: " + ShownText(options.program) + ": ";
  std::vector<const File*> to_generate;
  for (const std::string& target : targets) to_generate.push_back(schemas.Find(target));
  const std::string request = EncodePluginRequest(schemas.files(), to_generate, options.parameter);
  if (request.size() > options.max_request) {
    // A plugin could not read it whole; a cut request would be worse.
    err << prefix << "request of " << request.size() << " bytes is over the limit of "
        << options.max_request << " bytes\n";
    return false;
  }

  std::string response_bytes, error;
  if (!RunPluginProcess(options.program, request, options.max_response, &response_bytes, &error)) {
    err << prefix << ShownText(error) << "\n";
    return false;
  }
  PluginResponse response;
  if (!DecodePluginResponse(response_bytes, &response, &error)) {
    err << prefix << ShownText(error) << "\n";
    return false;
  }
  if (!response.error.empty()) {
    // One line, as every problem is, however many the plugin wrote.
    std::string said = response.error;
    if (said.ends_with('\n')) said.pop_back();
    err << ShownText(ErrorLine(said, targets)) << "\n";
    return false;
  }
  if (!AddPluginOutput(response, options.out_dir, options.program, outputs, &error)) {
    err << prefix << ShownText(error) << "\n";
    return false;
  }
  // A plugin that answers with nothing (a wrong program, say) would
  // otherwise pass unnoticed.
  if (response.files.empty()) {
    err << "tvxgen: warning: " << ShownText(options.program)
        << ": the plugin's response holds no file, so nothing is written under \""
        << ShownText(options.out_dir) << "\"\n";
  }
  return true;
}

}  // namespace tvxgen
