/*
 * Builds the memory DC and the bitmap in locals and moves them into the members only when both
 * exist, so a failed ensure leaves the surface empty. A successful ensure must come before any
 * drawing through dc or pixels.
 */
#include "wv2_window/layered_surface_win.hpp"

namespace tesmarind {

bool LayeredSurface::ensure(int width, int height) {
  if (bits_ && width == width_ && height == height_) return true;
  release();
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return false;
  // The DC's first bitmap is kept so that release can select it back; GDI does not delete a bitmap
  // that is still selected.
  previous_ = SelectObject(dc.get(), bitmap.get());
  dc_ = std::move(dc);
  bitmap_ = std::move(bitmap);
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void LayeredSurface::release() {
  // The bitmap is deselected before it goes, the DC last.
  if (dc_) SelectObject(dc_.get(), previous_);
  bitmap_.reset();
  dc_.reset();
  previous_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

}  // namespace tesmarind
