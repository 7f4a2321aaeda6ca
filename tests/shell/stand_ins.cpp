/*
 * Sets up the test surroundings outside the program. StandInService starts a service program as a
 * child process with only PATH set and asks it to write its root certificate to ca.pem. It takes
 * the service's base URL from the first line the service prints. install_program places the
 * program and its engine in the layout the program runs from. install_default_opener makes a shell
 * script the desktop's handler for http, https, mailto and tel, and the script appends each
 * address it is given to opened.txt.
 */
#include "stand_ins.hpp"

#include <fstream>

namespace qv::testing {

// Extra arguments follow the program, and "--ca-out <folder>/ca.pem" is added last. Standard
// output goes to service.out and standard error to service.err.
StandInService::StandInService(const std::string& program, std::vector<std::string> args,
                               const std::filesystem::path& folder)
    : ca_file_(folder / "ca.pem") {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--ca-out", ca_file_.string()});
  const auto out = folder / "service.out";
  process_ = ChildRun(argv, {{"PATH", "/usr/bin:/bin"}}, out, folder / "service.err");
  // The base URL is its first line, printed once it listens.
  if (eventually([&] { return read_text(out).find('\n') != std::string::npos || process_.wait(0ms); }, 30s)) {
    const std::string text = read_text(out);
    // Only text before the first line break is taken, so a line still being written is never used.
    if (const auto end = text.find('\n'); end != std::string::npos) base_url_ = text.substr(0, end);
  }
}

std::filesystem::path install_program(const std::filesystem::path& folder, const std::filesystem::path& program,
                                      const std::filesystem::path& engine) {
  std::filesystem::create_directories(folder / "binaries");
  const auto installed = folder / "quorvanta-vpn";
  std::error_code linked;
  // A hard link is tried first. When it fails, for instance across file systems, the program is
  // copied instead. Both steps require that nothing exists yet at "quorvanta-vpn".
  std::filesystem::create_hard_link(program, installed, linked);
  if (linked) std::filesystem::copy_file(program, installed);
  // The engine goes to binaries/sing-box inside the folder.
  std::filesystem::copy_file(engine, folder / "binaries/sing-box");
  return installed;
}

std::filesystem::path opened_links_file(const std::filesystem::path& root) { return root / "opened.txt"; }

void install_default_opener(const std::filesystem::path& root) {
  const auto script = root / "opener.sh";
  // The script appends its first argument, one per line, to opened.txt under `root`.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_links_file(root).string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto applications = root / "home/.local/share/applications";
  std::filesystem::create_directories(applications);
  // "%u" passes the single address to the script, and MimeType lists the same four schemes that
  // mimeapps.list maps to this entry.
  std::ofstream(applications / "qv-test-opener.desktop")
      << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << script.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n";
  std::ofstream(root / "home/.config/mimeapps.list")
      << "[Default Applications]\n"
      << "x-scheme-handler/http=qv-test-opener.desktop\nx-scheme-handler/https=qv-test-opener.desktop\n"
      << "x-scheme-handler/mailto=qv-test-opener.desktop\nx-scheme-handler/tel=qv-test-opener.desktop\n";
}

}  // namespace qv::testing
