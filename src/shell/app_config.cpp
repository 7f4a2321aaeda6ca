/*
 * Builds the application configuration from compiled-in values and checks it while turning it into
 * the context the shell is built from. app_context validates the identifier, each window and the
 * version text, then fills in the package data, the assets, a drawn window icon and the built-in
 * permission set.
 */
#include "shell/app_config.hpp"

#include "build_settings.hpp"
#include "shell/window_icon.hpp"

namespace qv::shell {

std::string configured_csp() {
  // Images may come from the page itself, data URLs, the asset scheme and the asset protocol's
  // origin; styles also allow inline rules.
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

Expected<AppContext, std::string> app_context(AssetRecord assets) { return app_context(app_config(), std::move(assets)); }

Expected<AppContext, std::string> app_context(AppConfig config, AssetRecord assets) {
  AppContext context;
  context.config = std::move(config);
  // An empty identifier or one that contains a slash fails, with the identifier quoted in the
  // message.
  if (context.config.identifier.empty() || context.config.identifier.find('/') != std::string::npos)
    return unexpected("invalid application identifier \"" + context.config.identifier + "\"");
  for (const auto& window : context.config.windows) {
    if (window.label.empty() || window.width <= 0 || window.height <= 0)
      return unexpected("invalid window \"" + window.label + "\"");
  }
  // Parsed from config.version, which is 0.1.0 by default; on failure the parser's error text is
  // returned unchanged.
  auto version = parse_semantic_version(context.config.version);
  if (!version) return unexpected(std::move(version).error());
  context.package = PackageInfo{context.config.product_name, std::move(*version), {"Quorvanta"},
                                "Quorvanta VPN — Windows client", "quorvanta-vpn"};
  context.assets = std::move(assets);
  context.default_window_icon = draw_window_icon();
  context.permissions = &PermissionSet::builtin();
  return context;
}

}  // namespace qv::shell
