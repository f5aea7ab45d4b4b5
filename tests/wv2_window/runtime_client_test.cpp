/*
 * Checks how the client DLL of an installed runtime is located, with a fake registry and a set of
 * file names in place of the disk. A record names a version folder, the DLL path is built from
 * that folder, and the version is read from its name. A record that fails a check is passed over,
 * the machine's being tried before the user's.
 */
#include "wv2_window/runtime_client.hpp"

#include <gtest/gtest.h>

#include <set>

#include "doubles/fake_registry.hpp"

namespace tesmarind {
namespace {

// The machine's record sits under the 32-bit node and the user's does not.
const std::string machineKey =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string userKey = "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string machineFolder = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\131.0.2903.70";
const std::string userFolder = "C:\\Users\\p\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";

TEST(RuntimeClient, ClientDllSitsInTheVersionFoldersX64Folder) {
  EXPECT_EQ(clientDllPath(userFolder), userFolder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  // The added literal is two backslashes, so several trailing separators are dropped, not just
  // one.
  EXPECT_EQ(clientDllPath(userFolder + "\\\\"), clientDllPath(userFolder));
}

// An absent optional means no registry record, or no runtime expected in the last field.
struct Case {
  const char* name;
  std::optional<std::string> machine;  // the machine's EBWebView value
  std::optional<std::string> user;     // the user's
  std::set<std::string> files;         // client DLLs that exist
  std::optional<std::string> expectedVersion;
};

TEST(RuntimeClient, ChoosesTheFirstUsableRecordMachineBeforeUser) {
  const std::string machineDll = clientDllPath(machineFolder);
  const std::string userDll = clientDllPath(userFolder);
  const Case cases[] = {
      {"both usable: the machine's wins", machineFolder, userFolder, {machineDll, userDll}, "131.0.2903.70"},
      {"only the user's", std::nullopt, userFolder, {userDll}, "120.0.2210.91"},
      {"the machine's DLL is missing", machineFolder, userFolder, {userDll}, "120.0.2210.91"},
      {"trailing separator", std::nullopt, userFolder + "\\", {userDll}, "120.0.2210.91"},
      {"no DLL anywhere", machineFolder, userFolder, {}, std::nullopt},
      {"no records", std::nullopt, std::nullopt, {machineDll, userDll}, std::nullopt},
      {"folder without a version",
       std::nullopt,
       "C:\\EdgeWebView\\Application",
       {clientDllPath("C:\\EdgeWebView\\Application")},
       std::nullopt},
      {"older than the page needs",
       std::nullopt,
       "C:\\R\\91.0.864.59",
       {clientDllPath("C:\\R\\91.0.864.59")},
       std::nullopt},
      {"the oldest usable", std::nullopt, "C:\\R\\92.0.902.49", {clientDllPath("C:\\R\\92.0.902.49")}, "92.0.902.49"},
  };
  for (const Case& c : cases) {
    test::FakeRegistry registry;
    if (c.machine) registry.set(InstallScope::AllUsers, machineKey, "EBWebView", *c.machine);
    if (c.user) registry.set(InstallScope::CurrentUser, userKey, "EBWebView", *c.user);
    const auto found = findRuntimeClient(registry, [&](const std::string& p) { return c.files.contains(p); });
    if (!c.expectedVersion) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    // Stops the whole test, because the lines below dereference the result.
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->version, *c.expectedVersion) << c.name;
    EXPECT_TRUE(c.files.contains(found->clientDll)) << c.name;
    // Ties the two fields together: the DLL must come from the folder whose version is reported,
    // also when the record ended in a separator.
    EXPECT_NE(found->clientDll.find(found->version + "\\EBWebView\\x64\\"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace tesmarind
