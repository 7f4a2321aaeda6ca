#pragma once
// The default window icon, drawn from the logo: a rounded square in the blue-violet
// gradient with a white shield and check mark.
#include "shell/app_config.hpp"

namespace qv::shell {

WindowIcon draw_window_icon();

}  // namespace qv::shell
