/*
 * Draws rounded boxes, lines and text through GDI+ in logical units. prepare sets the scale on the
 * graphics object once, so the coordinates, pen widths and font sizes used here stay unscaled.
 * Text placement rests on the font's line ratio and on widths measured with the same font and
 * format that draw it.
 */
#include "wv2_window/prereq_canvas_win.hpp"

#include <algorithm>

namespace tesmarind {

namespace gp = Gdiplus;

// Each corner is a quarter arc of a square with side 2r, and GDI+ joins the arcs with straight
// edges. With h = 6 and r = 3 the two ends become half circles.
void Canvas::roundedPath(gp::GraphicsPath& path, float x, float y, float w, float h, float r) {
  const float d = 2 * r;
  path.AddArc(x, y, d, d, 180, 90);
  path.AddArc(x + w - d, y, d, d, 270, 90);
  path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  path.AddArc(x, y + h - d, d, d, 90, 90);
  path.CloseFigure();
}

void Canvas::fillRounded(float x, float y, float w, float h, float r, Argb colour) {
  gp::GraphicsPath path;
  roundedPath(path, x, y, w, h, r);
  gp::SolidBrush brush{gp::Color(colour)};
  g_.FillPath(&brush, &path);
}

void Canvas::outlineRounded(float x, float y, float w, float h, float r, Argb colour) {
  gp::GraphicsPath path;
  roundedPath(path, x, y, w, h, r);
  gp::Pen pen(gp::Color(colour), 2);
  g_.DrawPath(&pen, &path);
}

void Canvas::line(float x1, float y1, float x2, float y2, Argb colour) {
  gp::Pen pen(gp::Color(colour), 1.4f);
  g_.DrawLine(&pen, x1, y1, x2, y2);
}

float Canvas::measure(const std::wstring& text, int size) {
  gp::RectF box;
  // The very wide box keeps the format's ellipsis trimming from shortening the text before it is
  // measured.
  g_.MeasureString(text.c_str(), static_cast<INT>(text.size()), &gdi_.font(size), gp::RectF(0, 0, 10000, 1000),
                   gdi_.format.get(), &box);
  return box.Width;
}

void Canvas::draw(const std::wstring& text, int size, float x, float y, float width, Argb colour) {
  gp::SolidBrush brush{gp::Color(colour)};
  g_.DrawString(text.c_str(), static_cast<INT>(text.size()), &gdi_.font(size),
                gp::RectF(x, y, std::max(width, 1.0f), 2.0f * static_cast<float>(size)), gdi_.format.get(), &brush);
}

void Canvas::drawCentred(const std::wstring& text, int size, float cx, float cy, Argb colour) {
  const float w = measure(text, size);
  // The top lies half a line above cy: size 15 at ratio 1.4 gives a line of 21, so the text starts
  // at cy - 10.5. The 2 extra units are slack against trimming a text exactly as wide as measured.
  draw(text, size, cx - w / 2, cy - lineRatio() * static_cast<float>(size) / 2, w + 2, colour);
}

void prepare(gp::Graphics& g, float scale) {
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
  g.SetTextContrast(0);
  // This multiplies the current transform, so a second prepare at 1.5 on the same object would
  // scale by 2.25.
  g.ScaleTransform(scale, scale);
}

void fillGradient(gp::Graphics& g, const gp::GraphicsPath& shape, const gp::RectF& box, BYTE alpha) {
  gp::LinearGradientBrush brush(box, gp::Color(alpha, 0x8A, 0x0F, 0x82), gp::Color(alpha, 0xF5, 0x68, 0xEB),
                                gp::LinearGradientModeHorizontal);
  // Beyond its box the brush repeats; mirrored, it goes on with the same end colour instead of
  // jumping to the opposite one.
  brush.SetWrapMode(gp::WrapModeTileFlipX);
  const gp::Color colours[3] = {gp::Color(alpha, 0x8A, 0x0F, 0x82), gp::Color(alpha, 0xD9, 0x32, 0xCE),
                                gp::Color(alpha, 0xF5, 0x68, 0xEB)};
  const gp::REAL positions[3] = {0.0f, 0.21f, 1.0f};
  // These three stops replace the constructor's two colours. GDI+ requires the first position to
  // be 0 and the last to be 1.
  brush.SetInterpolationColors(colours, positions, 3);
  g.FillPath(&brush, &shape);
}

}  // namespace tesmarind
