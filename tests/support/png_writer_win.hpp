// Saves premultiplied 32-bit pixels as a PNG (with alpha) through GDI+, for
// screenshots kept as test artefacts. Test-only; the caller has started GDI+
// (a prerequisite window does). One thread.
#pragma once
#include <windows.h>
#include <objidl.h>
// GDI+ needs the COM declarations above.
#include <gdiplus.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/wide_win.hpp"

namespace tesmarind::test {

inline bool savePremultipliedPng(std::span<const std::uint8_t> bgra, int width, int height,
                                 const std::string& windowsFilePath) {
  UINT count = 0, bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  std::vector<std::byte> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
  const CLSID* png = nullptr;
  for (UINT i = 0; i < count; ++i)
    if (std::wstring(codecs[i].MimeType) == L"image/png") png = &codecs[i].Clsid;
  if (!png) return false;
  std::vector<std::uint8_t> copy(bgra.begin(), bgra.end());
  Gdiplus::Bitmap bitmap(width, height, 4 * width, PixelFormat32bppPARGB, copy.data());
  return bitmap.Save(toWide(windowsFilePath).c_str(), png, nullptr) == Gdiplus::Ok;
}

}  // namespace tesmarind::test
