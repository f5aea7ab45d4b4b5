/*
 * Tests the rules that pick processes out of a list by name, image path and registered program.
 * The lists are written by hand and the file system is a fake, so no real process is involved. An
 * unreadable image path is treated differently by each rule: it does not matter for finding a
 * launcher by name, it rules out the game, and it leaves a launcher as a possible match for the
 * registered one.
 */
#include "procs/process_list.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_file_system.hpp"

namespace tesmarind {
namespace {

const std::string roaming = "C:\\Users\\ana\\AppData\\Roaming";

ProcessEntry entry(std::string name, std::optional<std::string> image, std::uint32_t pid = 10) {
  return {std::move(name), std::move(image), pid};
}

TEST(ProcessRules, LauncherIsFoundByNameInAnyCaseAndFolder) {
  EXPECT_FALSE(isLauncherRunning({}));
  const ProcessEntry yes[] = {
      entry("Tesmarind Launcher.exe", std::nullopt),
      entry("TESMARIND LAUNCHER.EXE", "D:\\elsewhere\\TESMARIND LAUNCHER.EXE"),
      entry("tesmarind launcher.exe", "C:\\x"),
  };
  // A span over one element judges each entry alone, so one match cannot cover for another.
  for (const auto& e : yes) EXPECT_TRUE(isLauncherRunning(std::span(&e, 1))) << e.name;
  // Near misses: no extension, an extra suffix, a hyphen for the blank, and an accented letter.
  // They are checked together, since a single false hit would fail the test.
  const ProcessEntry no[] = {
      entry("Tesmarind Launcher", std::nullopt),
      entry("Tesmarind Launcher.exe.bak", std::nullopt),
      entry("Tesmarind-Launcher.exe", std::nullopt),
      entry("T\xC3\x89smarind Launcher.exe", std::nullopt),
  };
  EXPECT_FALSE(isLauncherRunning(no));
}

TEST(ProcessRules, MinecraftIsJavaFromTheLaunchersJavaFolder) {
  const std::string java = roaming + "\\Tesmarind Launcher\\Java";
  // Name and folder must both fit. "Java8" and "Javaw.exe" start with the text "Java", so the
  // folder has to match as a whole path part and not as a plain prefix. The third case differs
  // only in letter case and slashes.
  const std::pair<ProcessEntry, bool> cases[] = {
      {entry("javaw.exe", java + "\\bin\\javaw.exe"), true},
      {entry("java.exe", java + "\\bin\\java.exe"), true},
      {entry("JAVAW.EXE", "c:/users/ANA/appdata/roaming/tesmarind launcher/java/bin/javaw.exe"), true},
      {entry("javaw.exe", "C:\\Program Files\\Java\\bin\\javaw.exe"), false},
      {entry("javaw.exe", roaming + "\\Tesmarind Launcher\\Java8\\bin\\javaw.exe"), false},
      {entry("javaw.exe", roaming + "\\Tesmarind Launcher\\Javaw.exe"), false},
      {entry("java.exe", std::nullopt), false},
      {entry("launcher.exe", java + "\\bin\\launcher.exe"), false},
      {entry("javaw.dll", java + "\\bin\\javaw.dll"), false},
  };
  for (const auto& [e, expected] : cases)
    EXPECT_EQ(isMinecraftRunning(std::span(&e, 1), roaming), expected) << e.name << " " << e.imagePath.value_or("?");
  // A roaming folder given with a trailing separator changes nothing.
  const ProcessEntry mc = entry("javaw.exe", java + "\\javaw.exe");
  EXPECT_TRUE(isMinecraftRunning(std::span(&mc, 1), roaming + "\\"));
}

TEST(ProcessRules, RegisteredLauncherAmongSeveral) {
  test::FakeFileSystem fs;
  const std::string program = "C:\\Games\\Tesmarind Launcher\\Tesmarind Launcher.exe";
  const std::vector<ProcessEntry> other = {
      entry("notepad.exe", std::nullopt, 1),
      entry("Tesmarind Launcher.exe", "D:\\Copy\\Tesmarind Launcher.exe", 2),
  };
  // The first entry has the wrong name, and the second has a readable path in another folder.
  EXPECT_EQ(findRegisteredLauncher(other, program, fs), std::nullopt) << "only a launcher from elsewhere";

  auto both = other;
  both.push_back(entry("TESMARIND LAUNCHER.EXE", "c:/games/tesmarind launcher/Tesmarind Launcher.exe", 3));
  // The match is chosen by path and not by position: pid 2 comes earlier in the list but is passed
  // over.
  EXPECT_EQ(findRegisteredLauncher(both, program, fs)->pid, 3u);

  auto unknown = other;
  unknown.push_back(entry("Tesmarind Launcher.exe", std::nullopt, 4));
  EXPECT_EQ(findRegisteredLauncher(unknown, program, fs)->pid, 4u) << "an unreadable image may be ours";

  // Registered through a link: the running image is the link's target.
  fs.addLink("C:\\Games\\Tesmarind Launcher", "E:\\Real\\TL");
  auto linked = other;
  linked.push_back(entry("Tesmarind Launcher.exe", "E:\\Real\\TL\\Tesmarind Launcher.exe", 5));
  EXPECT_EQ(findRegisteredLauncher(linked, program, fs)->pid, 5u);
}

}  // namespace
}  // namespace tesmarind
