/*
 * Composes a screen from a still picture and a few moving parts. drawStillScreen draws the bottom
 * buttons before the text, because their measured widths decide where the text must end, and
 * returns their boxes to the caller. movingPartsAt turns the state's elapsed time into plain
 * values, and drawMovingParts draws those values without looking at the state, so two ticks can be
 * compared before anything is drawn.
 */
#include "wv2_window/prereq_compose_win.hpp"

#include "common/wide_win.hpp"
#include "wv2_window/prereq_canvas_win.hpp"

namespace tesmarind {
namespace {

namespace gp = Gdiplus;

void drawTitleBarButtons(Canvas& c, const PrereqState& state) {
  const Target hover = state.hover();
  const bool installing = isInstalling(state.screen());
  // Minimise: lit under the mouse on every screen.
  c.fillRounded(minimiseBox.x, minimiseBox.y, minimiseBox.w, minimiseBox.h, 4,
                hover == Target::Minimise ? 0xFF2C2C2C : 0xFF1B1B1B);
  const float mx = minimiseBox.x + minimiseBox.w / 2, my = minimiseBox.y + minimiseBox.h / 2;
  c.line(mx - 3.5f, my, mx + 3.5f, my, 0xFFFFFFFF);
  // Close: disabled while the bootstrapper runs, whatever the mouse does.
  const bool closeLit = !installing && hover == Target::Close;
  c.fillRounded(closeBox.x, closeBox.y, closeBox.w, closeBox.h, 4, closeLit ? 0xFFFF5555 : 0xFF1B1B1B);
  // Grey wins while installing, even under the mouse; otherwise the cross is black on the lit red
  // box and white on the dark one.
  const Argb cross = installing ? 0xFF5C5C5C : closeLit ? 0xFF000000 : 0xFFFFFFFF;
  const float cx = closeBox.x + closeBox.w / 2, cy = closeBox.y + closeBox.h / 2;
  c.line(cx - 4, cy - 4, cx + 4, cy + 4, cross);
  c.line(cx + 4, cy - 4, cx - 4, cy + 4, cross);
}

ButtonRow drawBottomButtons(Canvas& c, const PrereqState& state, const std::wstring& primary,
                            const std::wstring& secondary) {
  // The labels are measured at 16 and 15, the sizes they are drawn with below. Change both places
  // together, or the boxes no longer fit their labels.
  const ButtonRow row = buttonRow(c.measure(primary, 16), c.measure(secondary, 15));
  const RectF& s = row.secondary;
  c.fillRounded(s.x, 290, s.w, 50, 6, 0xFF000000);
  // The pen is 2 units wide and centred on its path, so the inset of 1 keeps the outline inside
  // the fill: 291 - 1 = 290 at the top and 291 + 48 + 1 = 340 at the bottom.
  c.outlineRounded(s.x + 1, 291, s.w - 2, 48, 5, state.hover() == Target::Secondary ? 0xFFFFFFFF : 0xFF3D3D3D);
  c.drawCentred(secondary, 15, s.x + s.w / 2, 315, 0xFFFFFFFF);
  // The focus ring runs 3 units outside the button, so it stays distinct from the hover outline.
  if (state.focus() == Target::Secondary) c.outlineRounded(s.x - 3, 287, s.w + 6, 56, 9, 0xFFFFFFFF);

  const RectF& p = row.primary;
  c.fillRounded(p.x, 290, p.w, 50, 6, 0xFF8A0F82);  // the lower edge
  float labelY = 313.5f;
  // A held button looks pressed only while the mouse is still over it. Its face then moves from
  // 290..336 to 293..340, which hides the lower edge, and the label goes down by the same 3 units.
  if (state.hover() == Target::Primary && state.pressed() == Target::Primary) {
    c.fillRounded(p.x, 293, p.w, 47, 6, 0xFFD943CF);
    labelY = 316.5f;
  } else {
    c.fillRounded(p.x, 290, p.w, 46, 6, state.hover() == Target::Primary ? 0xFFD943CF : 0xFFBF2AB5);
  }
  c.drawCentred(primary, 16, p.x + p.w / 2, labelY, 0xFFFFFFFF);
  if (state.focus() == Target::Primary) c.outlineRounded(p.x - 3, 287, p.w + 6, 56, 9, 0xFFFFFFFF);
  return row;
}

void drawProgress(Canvas& c, float trackTop, bool reducedMotion, float barLeft) {
  gp::Graphics& g = c.graphics();
  const float y = trackTop - 6;
  c.fillRounded(24, y, 752, 6, 3, 0xFF2C2C2C);
  gp::GraphicsPath track;
  Canvas::roundedPath(track, 24, y, 752, 6, 3);
  // The clip cuts the sweeping bar to the rounded track wherever it reaches past 24 or 776. It
  // replaces a clip set by the caller, and ResetClip leaves none behind.
  g.SetClip(&track, gp::CombineModeReplace);
  if (reducedMotion) {
    // Without motion the whole track is filled, at alpha 0x59 (about 35 percent).
    fillGradient(g, track, gp::RectF(23.5f, y, 753, 6), 0x59);
  } else {
    gp::GraphicsPath bar;
    Canvas::roundedPath(bar, barLeft, y, sweepBarWidth, 6, 3);
    // The gradient's box is half a unit wider than the bar on both sides, which keeps the bar's
    // edges away from the point where the brush repeats.
    fillGradient(g, bar, gp::RectF(barLeft - 0.5f, y, sweepBarWidth + 1, 6), 0xFF);
  }
  g.ResetClip();
}

}  // namespace

StillButtons drawStillScreen(Canvas& c, const PrereqState& state, const ScreenText& text, const TextLayout& layout) {
  const Screen& screen = state.screen();
  const float ratio = c.lineRatio();
  drawTitleBarButtons(c, state);
  StillButtons buttons;
  float textRight = textRightWithoutButtons;
  // The buttons come only as a pair: with either label absent, both returned boxes stay empty and
  // the text keeps its wider right limit.
  if (text.primary && text.secondary) {
    const ButtonRow row = drawBottomButtons(c, state, toWide(*text.primary), toWide(*text.secondary));
    buttons.primary = row.primary;
    buttons.secondary = row.secondary;
    textRight = row.textRight;
  }
  const float e = layout.titleTop;
  float titleLeft = 24;
  if (showsFailureBadge(screen)) {
    // The badge covers 24 to 46, and the title starts 10 units after it, at 56.
    c.fillRounded(24, e + 2.5f, 22, 22, 4, 0xFFFF5555);
    c.drawCentred(L"!", 15, 35, e + 13.5f, 0xFF000000);
    titleLeft = 56;
  } else if (isInstalling(screen)) {
    titleLeft = 58;  // room for the loader squares
  }
  c.draw(toWide(text.title), 20, titleLeft, centredTextTop(e, 27, 20, ratio), textRight - titleLeft, 0xFFFFFFFF);
  for (std::size_t i = 0; i < text.bodyLines.size(); ++i)
    c.draw(toWide(text.bodyLines[i]), 14, 24,
           centredTextTop(layout.bodyTop + 20.0f * static_cast<float>(i), 20, 14, ratio), textRight - 46, 0xFFC9C9C9);
  if (text.detail)
    c.draw(toWide(*text.detail), 12, 24, centredTextTop(layout.base + 4, 17, 12, ratio), textRight - 46, 0xFF9C9C9C);
  return buttons;
}

MovingParts movingPartsAt(Canvas& c, const PrereqState& state, UiLanguage lang, bool reducedMotion) {
  MovingParts m;
  m.reducedMotion = reducedMotion;
  // With reduced motion the squares and the bar get constant values, so only a new elapsed text
  // makes sameLook return false. Otherwise a lit square is opaque and an unlit one has alpha 0x40,
  // about a quarter.
  for (int i = 0; i < 3; ++i)
    m.squares[static_cast<std::size_t>(i)] = reducedMotion                           ? 0xB3D943CF
                                             : loaderSquareLit(i, state.elapsedMs()) ? 0xFFD943CF
                                                                                     : 0x40D943CF;
  m.barLeft = reducedMotion ? 0.0f : static_cast<float>(sweepBarLeft(state.elapsedMs()));
  m.elapsed = toWide(elapsedLine(state.elapsedSeconds(), lang));
  // Must use size 14, as drawMovingParts does, or the right alignment there is off.
  m.elapsedWidth = c.measure(m.elapsed, 14);
  return m;
}

void drawMovingParts(Canvas& c, const MovingParts& m, const TextLayout& layout, float elapsedTop) {
  gp::Graphics& g = c.graphics();
  for (int i = 0; i < 3; ++i) {
    gp::SolidBrush brush{gp::Color(m.squares[static_cast<std::size_t>(i)])};
    g.FillRectangle(&brush, loaderSquareX(i), loaderSquareTop(layout.titleTop), loaderSquareSize, loaderSquareSize);
  }
  drawProgress(c, layout.trackTop, m.reducedMotion, m.barLeft);
  // Right-aligned at 776, the track's right end: a text 100 wide starts at 676. The 4 extra units
  // keep rounding from trimming it.
  c.draw(m.elapsed, 14, 776 - m.elapsedWidth, elapsedTop, m.elapsedWidth + 4, 0xFFC9C9C9);
}

}  // namespace tesmarind
