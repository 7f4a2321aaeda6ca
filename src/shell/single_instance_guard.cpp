/*
 * Sets up single-instance detection. A second start hands over its working folder and arguments;
 * the first instance listens and passes each hand-over to the stored callback as (args, cwd).
 */
#include "shell/single_instance_guard.hpp"

#include "platform/current_dir.hpp"

namespace qv::shell {

SingleInstanceGuard::SingleInstanceGuard(Callback callback) : callback_(std::move(callback)) {}

Expected<SingleInstance::Role, std::string> SingleInstanceGuard::setup(const std::string& identifier,
                                                                       const std::vector<std::string>& args) {
  auto role = instance_.start(identifier, Handover{current_dir_text(), args});
  if (!role) return unexpected(std::move(role).error());
  if (*role == SingleInstance::Role::First) {
    // The listener captures this, so the guard must stay alive until release().
    auto listening = instance_.listen(
        [this](Handover handover) { callback_(std::move(handover.args), std::move(handover.cwd)); });
    if (!listening) return unexpected(std::move(listening).error());
  }
  return role;
}

void SingleInstanceGuard::release() { instance_.release(); }

}  // namespace qv::shell
