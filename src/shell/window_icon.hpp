#pragma once
// The default window icon, drawn from the logo: a rounded square in the blue-violet
// gradient with a white shield and check mark. On Windows it is read from the program's
// icon group, made from the same logo.
#include "shell/app_config.hpp"

namespace qv::shell {

WindowIcon draw_window_icon();

}  // namespace qv::shell
