#pragma once
// What stands around the program in the window tests: the account service stand-in as a
// process of its own, the program laid out as installed with the stand-in engine beside
// it, and a desktop default program for web, mail and phone links that records the links.
#include <filesystem>
#include <string>
#include <vector>

#include "x_session.hpp"

namespace qv::testing {

class StandInService {
 public:
  // Starts the service with `args` and "--ca-out <folder>/ca.pem" and waits until it
  // listens; its output goes to <folder>/service.out and service.err.
  StandInService(const std::string& program, std::vector<std::string> args, const std::filesystem::path& folder);

  // Empty when the service did not come up.
  const std::string& base_url() const { return base_url_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  std::filesystem::path ca_file_;
  ChildRun process_;
  std::string base_url_;
};

// <folder>/quorvanta-vpn (the program) and <folder>/binaries/sing-box (the engine, where
// the program looks first). Gives the program's path.
std::filesystem::path install_program(const std::filesystem::path& folder, const std::filesystem::path& program,
                                      const std::filesystem::path& engine);

// Makes a script the desktop's default program for http, https, mailto and tel links in
// the user folders under `root` (make_user_folders); it appends each link it is given as
// a line to opened_links_file(root).
void install_default_opener(const std::filesystem::path& root);
std::filesystem::path opened_links_file(const std::filesystem::path& root);

}  // namespace qv::testing
