// The shell's application handle hands an address to the desktop on the calling thread and
// returns once the desktop has taken it. The desktop here is GIO with a stand-in browser
// registered as the default handler of https addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/app_handle_impl.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class StandInBrowser {
 public:
  StandInBrowser() {
    const fs::path data = tmp.path() / "data", config = tmp.path() / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path script = tmp.path() / "browser.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened_file().string() << ".part\" && mv \""
                          << opened_file().string() << ".part\" \"" << opened_file().string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(data / "applications" / "qv-stand-in-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=qv-stand-in-browser.desktop\n";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tmp.path() / "none").c_str(), 1);
  }
  fs::path opened_file() const { return tmp.path() / "opened"; }

 private:
  testing::TempDir tmp;
};

TEST(ShellAppHandle, OpensOnTheCallingThreadWithoutAUiLoop) {
  StandInBrowser browser;
  ShellAppHandle handle;
  Expected<void, std::string> opened = unexpected(std::string("not run"));
  // A command's worker thread; no UI loop exists in this process.
  std::thread worker([&] { opened = handle.open_url("https://pay.example/p1?x=1"); });
  worker.join();
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(browser.opened_file()); }));
  EXPECT_EQ(contents(browser.opened_file()), "https://pay.example/p1?x=1");
}

TEST(ShellAppHandle, SaysWhyAnAddressIsNotOpened) {
  StandInBrowser browser;
  ShellAppHandle handle;
  const struct {
    const char* url;
    const char* why;
  } cases[] = {
      {"https://pay.example/a b", "the address holds a space, a control character or a quote"},
      {"https://pay.example/\"x", "the address holds a space, a control character or a quote"},
      {"file:///etc/passwd", "only http, https, mailto and tel addresses are opened"},
      {"", "only http, https, mailto and tel addresses are opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto opened = handle.open_url(c.url);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.why);
  }
  // No default program for the scheme: the desktop's own text.
  auto opened = handle.open_url("tel:+15551234");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
  EXPECT_FALSE(fs::exists(browser.opened_file()));
}

}  // namespace
}  // namespace qv::shell
