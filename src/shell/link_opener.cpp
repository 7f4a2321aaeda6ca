#include "shell/link_opener.hpp"

#include <gio/gio.h>

namespace qv::shell {
namespace {

gboolean launch(gpointer data) {
  auto* url = static_cast<std::string*>(data);
  // The outcome is not reported or logged: a payment page's address is nobody's business.
  (void)g_app_info_launch_default_for_uri(url->c_str(), nullptr, nullptr);
  delete url;
  return G_SOURCE_REMOVE;
}

}  // namespace

void open_with_default_program(const std::string& url) {
  g_main_context_invoke(nullptr, launch, new std::string(url));
}

}  // namespace qv::shell
