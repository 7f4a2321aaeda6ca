#pragma once
// The top-level window of the program: the system's title bar, the icon group 32512 of the
// program's resources, a client area of the configured logical size scaled for the
// system's DPI, fixed in size and centred on the primary monitor's work area. Not shown.
#include <windows.h>

#include "shell/app_config.hpp"
#include "util/expected.hpp"

namespace qv::shell::webview2 {

struct FrameSize {
  int width = 0, height = 0;  // outer size, in pixels
};

// `procedure` gets `self` back through GWLP_USERDATA from the first message on.
Expected<HWND, std::string> create_main_window(const WindowConfig& config, WNDPROC procedure, void* self,
                                               FrameSize& size);

}  // namespace qv::shell::webview2
