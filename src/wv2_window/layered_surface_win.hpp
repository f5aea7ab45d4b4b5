// The 32-bit top-down premultiplied DIB section a layered window is drawn
// into, with its memory DC. Kept between redraws and remade only when the
// size changes. Main thread only (owned by the prerequisite window).
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "common/handles_win.hpp"

namespace tesmarind {

class LayeredSurface {
 public:
  LayeredSurface() = default;
  LayeredSurface(const LayeredSurface&) = delete;
  LayeredSurface& operator=(const LayeredSurface&) = delete;
  ~LayeredSurface() { release(); }

  // Makes or keeps a surface of this size; false (and no surface) on failure.
  bool ensure(int width, int height);
  void release();

  HDC dc() const { return dc_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  std::span<std::uint8_t> pixels() const {
    return {bits_, bits_ ? static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4 : 0};
  }

 private:
  UniqueMemoryDc dc_;
  UniqueGdiObject<HBITMAP> bitmap_;  // selected into dc_ while both exist
  HGDIOBJ previous_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tesmarind
