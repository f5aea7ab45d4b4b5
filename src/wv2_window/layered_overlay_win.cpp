/*
 * Creates, fills and moves a popup that covers one band of its owner. create must succeed before
 * present can show anything; present remembers the band it showed, and follow uses that band to
 * find the place again when the owner has moved. The window starts hidden at 1 by 1 pixel and gets
 * its real size and place from the first present.
 */
#include "wv2_window/layered_overlay_win.hpp"

namespace tesmarind {
namespace {

constexpr wchar_t overlayClass[] = L"TesmarindWebView2Overlay";

LRESULT CALLBACK overlayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  // HTTRANSPARENT hands the hit only to windows of the same thread, so the owner has to live on
  // this thread too.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool LayeredOverlay::create(HWND owner) {
  destroy();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = overlayProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = overlayClass;
  RegisterClassExW(&wc);  // fails harmlessly when the class exists already
  // Layered and transparent: hit tests pass through it to the owner.
  hwnd_.reset(CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, overlayClass,
                              L"", WS_POPUP, 0, 0, 1, 1, owner, nullptr, instance, nullptr));
  owner_ = hwnd_ ? owner : nullptr;
  return static_cast<bool>(hwnd_);
}

void LayeredOverlay::destroy() {
  hwnd_.reset();
  owner_ = nullptr;
  band_ = {};
}

POINT LayeredOverlay::placeOnScreen(const DeviceRect& band) const {
  RECT owner{};
  GetWindowRect(owner_, &owner);  // a borderless popup: the surface's origin
  return {owner.left + band.left, owner.top + band.top};
}

bool LayeredOverlay::present(const LayeredSurface& surface, const DeviceRect& band) {
  if (!hwnd_ || band.empty()) return false;
  SIZE size{band.right - band.left, band.bottom - band.top};
  // The surface holds the whole picture, so the band's corner is also the source offset: a band
  // from (24, 280) to (776, 300) copies 752 by 20 pixels starting at (24, 280).
  POINT source{band.left, band.top};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const bool visible = IsWindowVisible(hwnd_.get());
  // The place is given only when it may have changed; a tick leaves it.
  POINT place = placeOnScreen(band);
  const bool placed = visible && band == band_;
  if (!UpdateLayeredWindow(hwnd_.get(), nullptr, placed ? nullptr : &place, &size, surface.dc(), &source, 0, &blend,
                           ULW_ALPHA))
    return false;
  // Recorded only after success, so a refused update leaves follow with the band that is really
  // shown.
  band_ = band;
  // Shown only once its pixels are set, and with SW_SHOWNA so that the owner keeps the activation.
  if (!visible) ShowWindow(hwnd_.get(), SW_SHOWNA);
  return true;
}

void LayeredOverlay::hide() {
  if (hwnd_ && IsWindowVisible(hwnd_.get())) ShowWindow(hwnd_.get(), SW_HIDE);
}

void LayeredOverlay::follow() {
  if (!hwnd_ || band_.empty()) return;
  const POINT place = placeOnScreen(band_);
  SetWindowPos(hwnd_.get(), nullptr, place.x, place.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace tesmarind
