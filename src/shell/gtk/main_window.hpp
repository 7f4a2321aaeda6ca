#pragma once
// The window "main": fixed size, centred on the screen when it first appears, with the
// default icon, holding the web view.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/app_config.hpp"

namespace qv::shell {

// The window keeps a copy of the icon; nothing else needs to outlive the call. It is not
// shown yet.
GtkWindow* create_window(const WindowConfig& config, const WindowIcon& icon, WebKitWebView* view);

}  // namespace qv::shell
