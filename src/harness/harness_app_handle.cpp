/*
 * Gives the driver's folders as given on the command line, and writes each link to the output as a
 * line instead of opening it.
 */
#include "harness/harness_app_handle.hpp"

#include "json/json.hpp"

namespace qv::harness {

HarnessAppHandle::HarnessAppHandle(std::filesystem::path data_dir, std::filesystem::path resource_dir,
                                   std::optional<std::filesystem::path> engine_fallback_dir, Output& output)
    : data_dir_(std::move(data_dir)),
      resource_dir_(std::move(resource_dir)),
      engine_fallback_dir_(std::move(engine_fallback_dir)),
      output_(output) {}

Expected<std::filesystem::path, std::string> HarnessAppHandle::app_local_data_dir() const { return data_dir_; }

Expected<std::filesystem::path, std::string> HarnessAppHandle::resource_dir() const { return resource_dir_; }

std::filesystem::path HarnessAppHandle::engine_fallback_dir() const {
  // Without a folder of its own, the build setting from AppHandle applies.
  return engine_fallback_dir_ ? *engine_fallback_dir_ : AppHandle::engine_fallback_dir();
}

Expected<void, std::string> HarnessAppHandle::open_url(const std::string& url) {
  std::string line = "{\"open_url\":";
  append_json_string(line, url);
  line += '}';
  output_.write_line(line);
  // Always succeeds; since create_payment answers only after the opener returns, this line comes
  // before that call's answer line.
  return {};
}

}  // namespace qv::harness
