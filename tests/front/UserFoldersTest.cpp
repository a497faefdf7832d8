// Where the player's files go, from the environment: a table of HOME and XDG values and the
// folders they give, and, with no home folder, the slots and the settings writing nothing at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "BusyRom.h"
#include "Settings.h"
#include "StateSlots.h"
#include "TempFolder.h"
#include "UserFolders.h"

namespace vorlix::test {
namespace {

const std::map<std::string, std::string>* environment = nullptr;

const char* lookUp(const char* name) {
  const auto found = environment->find(name);
  return found == environment->end() ? nullptr : found->second.c_str();
}

TEST(UserFolders, FromTheEnvironmentAsTheXdgRulesSay) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    const char* config;  // nullptr: none
    const char* data;
    const char* why;  // part of the reason when there is none
  };
  const Case cases[] = {
      {"HOME unset", {}, nullptr, nullptr, "no home folder is set (HOME)"},
      {"HOME empty", {{"HOME", ""}}, nullptr, nullptr, "set empty"},
      {"HOME relative", {{"HOME", "home/me"}}, nullptr, nullptr, "not an absolute path"},
      {"HOME", {{"HOME", "/home/me"}}, "/home/me/.config", "/home/me/.local/share", nullptr},
      {"XDG relative, ignored",
       {{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}},
       "/home/me/.config",
       "/home/me/.local/share",
       nullptr},
      {"XDG empty, ignored",
       {{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", ""}},
       "/home/me/.config",
       "/home/me/.local/share",
       nullptr},
      {"XDG absolute",
       {{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "/etc/me"}, {"XDG_DATA_HOME", "/srv/me"}},
       "/etc/me",
       "/srv/me",
       nullptr},
      {"XDG absolute, HOME unset",
       {{"XDG_CONFIG_HOME", "/etc/me"}},
       "/etc/me",
       nullptr,
       "no home folder is set (HOME)"},
  };
  for (const Case& c : cases) {
    environment = &c.variables;
    const UserFolder config = userConfigFolder(lookUp);
    const UserFolder data = userDataFolder(lookUp);
    EXPECT_EQ(config.folder, c.config ? std::filesystem::path(c.config) : std::filesystem::path())
        << c.what;
    EXPECT_EQ(data.folder, c.data ? std::filesystem::path(c.data) : std::filesystem::path())
        << c.what;
    for (const UserFolder* none : {&config, &data}) {
      if (none->folder.empty()) {
        EXPECT_NE(none->why.find(c.why), std::string::npos) << c.what << ": " << none->why;
      }
    }
  }
  environment = nullptr;
}

// With no usable home folder, in a working folder of our own: a slot's save is refused with the
// reason, and there is no settings file, so nothing is written anywhere (Qt's own answer would
// have been the root of the file system).
TEST(UserFolders, NoHomeFolderNothingWritten) {
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  const std::filesystem::path was = std::filesystem::current_path();
  TempFolder work("no-home");
  std::filesystem::current_path(work.path);
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    if (value == nullptr) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", value, 1);
    }
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const std::string what = value == nullptr ? "unset" : value;
    EXPECT_TRUE(Settings::userFile().isEmpty()) << what;
    const StateSlots slotFolder;
    auto machine = startedMachine(busyRom());
    const std::optional<QString> fault = slotFolder.save(*machine, 1);
    ASSERT_TRUE(fault) << what;
    EXPECT_TRUE(fault->contains(QStringLiteral("home folder")))
        << what << ": " << fault->toStdString();
    EXPECT_FALSE(slotFolder.look(machine->romSetHash(), 1).used) << what;
    EXPECT_TRUE(std::filesystem::is_empty(work.path)) << what;
  }
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  if (home != nullptr) ::setenv("HOME", saved.c_str(), 1);
  std::filesystem::current_path(was);
}

}  // namespace
}  // namespace vorlix::test
