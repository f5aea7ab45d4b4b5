// The drawing primitives of the prerequisite window: rounded boxes, lines and
// text in the carried font on one GDI+ graphics object, in logical
// coordinates. Main thread only.
#pragma once
#include <string>

#include "wv2_window/prereq_gdiplus_win.hpp"

namespace tesmarind {

using Argb = Gdiplus::ARGB;

class Canvas {
 public:
  Canvas(Gdiplus::Graphics& g, PrereqGdi& gdi) : g_(g), gdi_(gdi) {}

  static void roundedPath(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float r);
  void fillRounded(float x, float y, float w, float h, float r, Argb colour);
  void outlineRounded(float x, float y, float w, float h, float r, Argb colour);
  void line(float x1, float y1, float x2, float y2, Argb colour);
  float measure(const std::wstring& text, int size);
  void draw(const std::wstring& text, int size, float x, float y, float width, Argb colour);
  void drawCentred(const std::wstring& text, int size, float cx, float cy, Argb colour);
  float lineRatio() const { return gdi_.lineRatio; }
  Gdiplus::Graphics& graphics() { return g_; }

 private:
  Gdiplus::Graphics& g_;
  PrereqGdi& gdi_;
};

// Antialiased shapes and text, half-pixel offsets, logical units at `scale`.
void prepare(Gdiplus::Graphics& g, float scale);

// The window's purple gradient inside `shape`, laid over `box`, at `alpha`.
void fillGradient(Gdiplus::Graphics& g, const Gdiplus::GraphicsPath& shape, const Gdiplus::RectF& box, BYTE alpha);

}  // namespace tesmarind
