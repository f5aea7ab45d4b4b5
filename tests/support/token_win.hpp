// One fixed-size record of a process's token (TokenElevation,
// TokenLinkedToken, ...), or nothing when the token or the record cannot be
// read. Header-only: the stand-in programs use it too.
#pragma once
#include <windows.h>

#include <optional>

#include "common/handles_win.hpp"

namespace tesmarind::test {

template <typename Info>
std::optional<Info> tokenRecord(HANDLE process, TOKEN_INFORMATION_CLASS what) {
  UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) return std::nullopt;
  Info info{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), what, &info, sizeof info, &size)) return std::nullopt;
  return info;
}

inline std::optional<bool> tokenElevated(HANDLE process) {
  const auto elevation = tokenRecord<TOKEN_ELEVATION>(process, TokenElevation);
  if (!elevation) return std::nullopt;
  return elevation->TokenIsElevated != 0;
}

}  // namespace tesmarind::test
