/*
 * Looks through the registry records in order and returns the version and client DLL path of the
 * first one that passes each check. A record that fails a check is skipped, not treated as an
 * error, so the next one still gets its turn.
 */
#include "wv2_window/runtime_client.hpp"

#include <array>

namespace tesmarind {
namespace {

const std::string clientStateKey = "Microsoft\\EdgeUpdate\\ClientState\\" + std::string(runtimeClientId);

// The machine's record through the 32-bit view's path, then the user's.
constexpr std::array<EdgeUpdateRoot, 2> records = {machineRoot32, userRoot};

std::string_view withoutTrailingSeparators(std::string_view folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  return folder;
}

std::string_view lastComponent(std::string_view folder) {
  const auto at = folder.find_last_of("\\/");
  return at == std::string_view::npos ? folder : folder.substr(at + 1);
}

}  // namespace

std::string clientDllPath(std::string_view versionFolder) {
  return std::string(withoutTrailingSeparators(versionFolder)) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

std::optional<RuntimeClient> findRuntimeClient(const RegistryAccess& registry, const IsFile& isFile) {
  for (const auto& record : records) {
    const auto folder =
        registry.readString(record.scope, std::string(record.prefix) + std::string(clientStateKey), "EBWebView");
    if (!folder) continue;
    // Trimming has to come first: "C:\App\120.0.2210.91\" would otherwise have an empty last
    // component and fail to parse. Trimmed, it yields "120.0.2210.91".
    const std::string_view trimmed = withoutTrailingSeparators(*folder);
    const std::string_view version = lastComponent(trimmed);
    const auto parsed = parseRuntimeVersion(version);
    if (!parsed || *parsed < minimumRuntimeVersion) continue;
    std::string dll = clientDllPath(trimmed);
    if (!isFile(dll)) continue;
    // The version is a view into this record's folder string, so it is copied before that string
    // goes away.
    return RuntimeClient{std::string(version), std::move(dll)};
  }
  return std::nullopt;
}

}  // namespace tesmarind
