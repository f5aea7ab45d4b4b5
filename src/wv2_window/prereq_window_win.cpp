#include "wv2_window/prereq_window_win.hpp"

#include <windowsx.h>

#include <cmath>

#include "wv2_window/prereq_painter_win.hpp"
#include "wv2_window/prereq_present_win.hpp"

namespace tesmarind {
namespace {

constexpr wchar_t className[] = L"TesmarindWebView2Window";
constexpr wchar_t windowTitle[] = L"Tesmarind Launcher";
constexpr UINT_PTR animationTimer = 1;
constexpr UINT animationPeriodMs = 33;

void registerClass(WNDPROC proc) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
  if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = 0;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);  // fails harmlessly when the class exists already
}

Key keyOf(WPARAM vk) {
  switch (vk) {
    case VK_TAB:
      return Key::Tab;
    case VK_RETURN:
      return Key::Enter;
    case VK_SPACE:
      return Key::Space;
    case VK_ESCAPE:
      return Key::Escape;
    default:
      return Key::Other;
  }
}

}  // namespace

PrereqWindow::PrereqWindow(UiLanguage lang, PrereqAssets assets) : lang_(lang), assets_(assets) {}

PrereqWindow::~PrereqWindow() { destroyWindow(); }

bool PrereqWindow::create() {
  if (hwnd_) return true;
  if (failed_) return false;
  failed_ = true;  // until the window is there
  painter_ = PrereqPainter::create(assets_);
  if (!painter_) return false;

  // Asked for the process; an older system (or Wine) refusing it is fine.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  registerClass(&PrereqWindow::windowProc);

  scale_ = static_cast<float>(GetDpiForSystem()) / 96.0f;
  const SurfaceSize size = surfaceSize(scale_);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - size.width) / 2;
  const int y = work.top + (work.bottom - work.top - size.height) / 2;

  BOOL animations = TRUE;
  reducedMotion_ = SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) && !animations;

  hwnd_ =
      CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, className, windowTitle, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                      x, y, size.width, size.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) {
    surface_.release();
    painter_.reset();
    return false;
  }
  // Without the overlay the ticks go to the window itself, as a full picture does.
  overlayUsable_ = overlay_.create(hwnd_);
  failed_ = false;
  return true;
}

void PrereqWindow::setScreen(Screen screen) {
  state_.setScreen(std::move(screen), PrereqState::Clock::now());
  if (!hwnd_) return;
  if (isInstalling(state_.screen()))
    SetTimer(hwnd_, animationTimer, animationPeriodMs, nullptr);
  else
    KillTimer(hwnd_, animationTimer);
  render();
}

ScreenChoice PrereqWindow::showScreen(Screen screen) {
  if (!create()) return ScreenChoice::NoWindow;
  setScreen(std::move(screen));
  render();
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  MSG msg;
  while (state_.choice() == Choice::Pending) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return state_.choice() == Choice::Accepted ? ScreenChoice::Accepted : ScreenChoice::Dismissed;
}

void PrereqWindow::destroyWindow() {
  if (hwnd_) {
    KillTimer(hwnd_, animationTimer);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    overlay_.destroy();
    overlayUsable_ = false;
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  windowCurrent_ = false;
  surface_.release();
  painter_.reset();  // the GDI+ objects, then GDI+ itself
}

void PrereqWindow::render() {
  if (!hwnd_ || !painter_) return;
  const auto frame = painter_->paint(surface_, state_, lang_, reducedMotion_, scale_);
  if (!frame) return;  // no surface: keep the last picture
  state_.storeButtons(frame->primary, frame->secondary);
  // The overlay shows the animated band while the window is on the screen
  // (an iconic one is not).
  const bool overlayWanted = overlayUsable_ && !frame->band.empty() && IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
  // A full picture, one the window may not show the previous picture for
  // (the last hand-over failed, or it was resized or shown since), or the
  // overlay coming or going: all of it to the window, and the band to the
  // overlay, so both agree.
  if (!windowCurrent_ || frame->changed == wholeSurface(surface_.width(), surface_.height()) ||
      overlayWanted != overlay_.showing()) {
    presentWhole();
    if (overlayWanted && overlay_.present(surface_, frame->band)) return;
    if (overlayWanted) overlayUsable_ = false;  // refused: the window takes the ticks from now on
    overlay_.hide();
    return;
  }
  if (frame->changed.empty()) return;
  if (overlay_.showing()) {
    // A tick: the overlay alone gets it.
    if (frame->band == overlay_.band() && frame->band.holds(frame->changed) && overlay_.present(surface_, frame->band))
      return;
    overlayUsable_ = false;
    overlay_.hide();
    presentWhole();  // the window's copy of the band is behind
    return;
  }
  windowCurrent_ = true;  // unless the hand-over fails or resizes the window meanwhile
  if (!presentLayered(hwnd_, surface_, frame->changed)) windowCurrent_ = false;
}

void PrereqWindow::presentWhole() {
  windowCurrent_ = true;  // unless the hand-over fails or resizes the window meanwhile
  if (!presentLayered(hwnd_, surface_, wholeSurface(surface_.width(), surface_.height()))) windowCurrent_ = false;
}

void PrereqWindow::apply(Reaction r) {
  if (r.minimise) ShowWindow(hwnd_, SW_MINIMIZE);
  if (r.redraw) render();
}

Target PrereqWindow::hitAt(LPARAM clientPoint) const {
  const float x = static_cast<float>(GET_X_LPARAM(clientPoint)) / scale_;
  const float y = static_cast<float>(GET_Y_LPARAM(clientPoint)) / scale_;
  return state_.hitTest(x, y);
}

LRESULT CALLBACK PrereqWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<PrereqWindow*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<PrereqWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->handle(msg, wParam, lParam);
}

LRESULT PrereqWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd_, &p);
      // Empty spots act as a caption, so the window is dragged from anywhere.
      return hitAt(MAKELPARAM(p.x, p.y)) != Target::None ? HTCLIENT : HTCAPTION;
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, state_.hover() != Target::None ? IDC_HAND : IDC_ARROW));
      return TRUE;
    case WM_MOUSEMOVE: {
      apply(state_.mouseMove(hitAt(lParam)));
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
      TrackMouseEvent(&track);
      return 0;
    }
    case WM_MOUSELEAVE:
    case WM_NCMOUSEMOVE:
      apply(state_.mouseLeave());
      break;
    case WM_LBUTTONDOWN:
      state_.buttonDown(hitAt(lParam));
      SetCapture(hwnd_);
      render();
      return 0;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      apply(state_.buttonUp(hitAt(lParam)));
      return 0;
    }
    case WM_KEYDOWN:
      apply(state_.keyDown(keyOf(wParam), GetKeyState(VK_SHIFT) < 0));
      return 0;
    case WM_CLOSE:
      state_.closeRequest();  // the window itself stays until destroyWindow
      return 0;
    case WM_TIMER:
      if (wParam != animationTimer) break;
      state_.timerTick(PrereqState::Clock::now());
      render();
      return 0;
    case WM_DPICHANGED: {
      scale_ = static_cast<float>(HIWORD(wParam)) / 96.0f;
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      render();
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      // A new size (minimising and restoring too) or showing again may cost
      // the window its picture (Wine makes a new, empty one for a new size),
      // so the next hand-over is the whole surface.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_SHOWWINDOW)) windowCurrent_ = false;
      // The overlay goes away with the window (hidden or minimised: the next
      // full picture brings it back) and follows it at once when it moves,
      // the system's move loop included.
      if (overlay_.showing()) {
        if ((pos->flags & SWP_HIDEWINDOW) || IsIconic(hwnd_)) {
          overlay_.hide();
          windowCurrent_ = false;  // its copy of the band is behind
        } else if (!(pos->flags & SWP_NOMOVE)) {
          overlay_.follow();
        }
      }
      break;
    }
    case bootstrapperDoneMessage:
      state_.markBootstrapperDone();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace tesmarind
