#include "shell/app_config.hpp"

#include "build_settings.hpp"
#include "shell/window_icon.hpp"

namespace qv::shell {

std::string configured_csp() {
  return std::string("default-src 'self'; img-src 'self' data: asset: ") + kAssetProtocolOrigin +
         "; style-src 'self' 'unsafe-inline'";
}

AppConfig app_config() {
  AppConfig config;
  config.identifier = settings::kAppIdentifier;
  config.windows.push_back(WindowConfig{});
  config.content_security_policy = configured_csp();
  config.deep_link_schemes = {"quorvanta"};
  return config;
}

Expected<AppContext, std::string> app_context(AssetRecord assets) {
  AppContext context;
  context.config = app_config();
  if (context.config.identifier.empty() || context.config.identifier.find('/') != std::string::npos)
    return unexpected("invalid application identifier \"" + context.config.identifier + "\"");
  for (const auto& window : context.config.windows) {
    if (window.label.empty() || window.width <= 0 || window.height <= 0)
      return unexpected("invalid window \"" + window.label + "\"");
  }
  context.assets = std::move(assets);
  context.default_window_icon = draw_window_icon();
  context.permissions = &PermissionSet::builtin();
  return context;
}

}  // namespace qv::shell
