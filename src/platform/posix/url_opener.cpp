#include "platform/url_opener.hpp"

#include <gio/gio.h>

namespace qv {

void open_with_default_program(const std::string& url) {
  if (!opens_with_default_program(url)) return;
  (void)g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

}  // namespace qv
