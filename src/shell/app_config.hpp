#pragma once
// The compiled-in application configuration and the context the shell is built from.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/permissions.hpp"
#include "shell/semantic_version.hpp"
#include "util/expected.hpp"

namespace qv::shell {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Quorvanta VPN";
  int width = 400, height = 660;
  int min_width = 400, min_height = 660;
  int max_width = 400, max_height = 660;
  bool resizable = false;
  bool center = true;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  // The program's name on the desktop: its window class, which the desktop entry's
  // StartupWMClass names.
  std::string package_name;
};

struct AppConfig {
  std::string product_name = "Quorvanta VPN";
  std::string version = "0.1.0";
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::vector<std::string> deep_link_schemes;
};

// 32 x 32 pixels, RGBA, 8 bits per channel, rows top to bottom.
struct WindowIcon {
  static constexpr int kSize = 32;
  std::array<std::uint8_t, kSize * kSize * 4> rgba{};
};

struct AppContext {
  AppConfig config;
  AssetRecord assets;
  WindowIcon default_window_icon;
  PackageInfo package;
  const PermissionSet* permissions = nullptr;
};

// Origin of the shell's local file protocol, named by the image sources of the policy;
// the protocol itself is off.
inline constexpr const char* kAssetProtocolOrigin = "https://asset.localhost";

// The configured policy, before the shell adds its script hashes.
std::string configured_csp();

AppConfig app_config();

// Builds the context from the compiled-in values and the page's asset record. Fails only
// on a malformed compiled-in value.
Expected<AppContext, std::string> app_context(AssetRecord assets);
// The same from a given configuration: its version text must be a semantic version.
Expected<AppContext, std::string> app_context(AppConfig config, AssetRecord assets);

}  // namespace qv::shell
