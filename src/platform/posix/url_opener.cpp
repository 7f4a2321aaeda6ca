#include "platform/url_opener.hpp"

#include <gio/gio.h>

namespace qv {

Expected<void, std::string> open_with_default_program(const std::string& url) {
  if (auto refusal = url_opener_refusal(url)) return unexpected(std::move(*refusal));
  GError* error = nullptr;
  // Returns once the handler program has been started (or could not be).
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string text = error != nullptr && error->message != nullptr ? error->message : "cannot open the address";
  g_clear_error(&error);
  return unexpected(std::move(text));
}

}  // namespace qv
