// The GDI+ side of the prerequisite window: the session, the carried splash
// decoded once into the surface's pixel format, the carried font and the
// string format, all for the window's lifetime. Main thread only.
#pragma once
#include <windows.h>
// GDI+ needs the COM declarations of objidl.h.
#include <objidl.h>
#include <gdiplus.h>

#include <array>
#include <memory>

#include "common/handles_win.hpp"
#include "wv2_window/prereq_assets.hpp"

namespace tesmarind {

namespace owners {
// The GDI+ session's token: 0 when none was started.
struct GdiplusSession : OneValueMeansNone<ULONG_PTR, 0> {
  static void close(Value token) noexcept { Gdiplus::GdiplusShutdown(token); }
};
}  // namespace owners

struct PrereqGdi {
  // Declared first: GDI+ is shut down after every object below has gone.
  UniqueResource<owners::GdiplusSession> session;
  std::unique_ptr<Gdiplus::Bitmap> splash;
  std::unique_ptr<Gdiplus::PrivateFontCollection> fonts;
  std::unique_ptr<Gdiplus::FontFamily> family;
  std::unique_ptr<Gdiplus::StringFormat> format;
  std::array<std::unique_ptr<Gdiplus::Font>, 21> fontBySize;  // pixel sizes 12 to 20, made when first used
  float lineRatio = 1.4f;                                     // line height / font size of the carried font

  Gdiplus::Font& font(int size);
};

// Starts GDI+, decodes the splash, loads the font (exactly one family) and
// prepares the string format. Nothing on any failure, with all released.
std::unique_ptr<PrereqGdi> startPrereqGdi(const PrereqAssets& assets);

}  // namespace tesmarind
