// The Windows known folders: LocalAppData as Windows names it, the identifier joined in
// UTF-16, and the program's own folder.
#include "platform/known_folders.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/testing/process_probe.hpp"
#include "platform/testing/user_sandbox.hpp"
#include "platform/windows/app_folder.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(WindowsKnownFolders, LocalDataIsTheKnownFolderWithTheIdentifier) {
  testing::UserSandbox user;  // its folder's name is not ASCII
  auto dir = default_app_local_data_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(*dir, user.local_data() / settings::kAppIdentifier);
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_TRUE(fs::equivalent(dir->parent_path(), user.local_data()));

  // Windows cannot give a folder that is not there.
  fs::remove_all(user.local_data());
  auto gone = default_app_local_data_dir();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "unknown path");
}

TEST(WindowsKnownFolders, ANonAsciiIdentifierIsOneFolderOfThatName) {
  testing::UserSandbox user;
  const std::string identifier = "org.example.\xC3\xBCn\xC3\xAF \xF0\x9F\x98\x80";  // "org.example.ünï 😀"
  const auto folder = app_folder_in(user.local_data(), identifier);
  EXPECT_EQ(folder.filename().wstring(), L"org.example.\u00fcn\u00ef \U0001F600");
  EXPECT_EQ(utf8_of(folder.filename()), identifier);
  ASSERT_TRUE(create_dir_all(folder / "runtime").has_value());
  ASSERT_TRUE(write_file(folder / "runtime" / "sb-config.json", "{}").has_value());
  EXPECT_EQ(read_file(folder / "runtime" / "sb-config.json").value(), "{}");
}

// The program's folder, found by a copy of the test child in a folder whose name is not
// ASCII (and holds a character beyond 16 bits).
TEST(WindowsKnownFolders, TheProgramsFolderByAnyName) {
  testing::TempDir tmp;
  const fs::path folder = tmp.path() / u8"Programme \u00fc \U0001F600";
  ASSERT_TRUE(create_dir_all(folder).has_value());
  const auto program = folder / "qv_test_child.exe";
  fs::copy_file(QV_TEST_CHILD_PATH, program);
  const auto out = tmp.path() / "exe-dir.txt";
  auto child = ChildProcess::start(program, {"exe-dir", out.string()});
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(testing::eventually([&] {
    auto status = child->poll();
    return status && *status == ChildProcess::Status::Ended;
  }));
  EXPECT_EQ(testing::recorded_exit_status(*child), 0);
  auto written = read_file(out);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(*written, utf8_of(folder));
}

}  // namespace
}  // namespace qv
