// The files the prerequisite window draws with: the splash art (PNG) and the
// font (TrueType). The caller owns the bytes (the program carries them as
// resources) and keeps them alive as long as any window made from them.
#pragma once
#include <cstddef>
#include <span>

namespace tesmarind {

struct PrereqAssets {
  std::span<const std::byte> splashPng;
  std::span<const std::byte> font;
};

}  // namespace tesmarind
