/*
 * Starts GDI+ and builds what the window draws with, each step resting on earlier ones: the
 * session, the splash, the font collection, its family and the string format. A failed step
 * returns null, and the partly filled PrereqGdi then releases what it holds, the session last.
 * Sized fonts are not made here; font makes each one when it is first asked for.
 */
#include "wv2_window/prereq_gdiplus_win.hpp"

#include <shlwapi.h>
#include <wrl/client.h>

namespace tesmarind {

namespace gp = Gdiplus;

// The size is itself the index into the 21 slots, so callers must keep it within 0 to 20. The slot
// keeps the font, so the returned reference stays valid as long as this object lives.
gp::Font& PrereqGdi::font(int size) {
  auto& slot = fontBySize[static_cast<std::size_t>(size)];
  if (!slot)
    slot = std::make_unique<gp::Font>(family.get(), static_cast<gp::REAL>(size), gp::FontStyleRegular, gp::UnitPixel);
  return *slot;
}

std::unique_ptr<PrereqGdi> startPrereqGdi(const PrereqAssets& assets) {
  auto gdi = std::make_unique<PrereqGdi>();
  gp::GdiplusStartupInput input;  // version 1
  if (gp::GdiplusStartup(gdi->session.put(), &input, nullptr) != gp::Ok) {
    gdi->session.release();  // nothing was started
    return nullptr;
  }
  // The splash: decoded from memory, then copied once into the pixel format
  // the surface uses, so the stream can go and drawing needs no conversion.
  Microsoft::WRL::ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(assets.splashPng.data()),
                                  static_cast<UINT>(assets.splashPng.size())));
  if (!stream) return nullptr;
  {
    // The decoded bitmap reads from the stream while it lives, so this scope ends it before the
    // stream is reset.
    gp::Bitmap decoded(stream.Get(), FALSE);
    if (decoded.GetLastStatus() == gp::Ok && decoded.GetWidth() > 0 && decoded.GetHeight() > 0) {
      gdi->splash.reset(decoded.Clone(0, 0, static_cast<INT>(decoded.GetWidth()), static_cast<INT>(decoded.GetHeight()),
                                      PixelFormat32bppPARGB));
    }
  }
  stream.Reset();
  if (!gdi->splash || gdi->splash->GetLastStatus() != gp::Ok) return nullptr;

  gdi->fonts = std::make_unique<gp::PrivateFontCollection>();
  if (gdi->fonts->AddMemoryFont(assets.font.data(), static_cast<INT>(assets.font.size())) != gp::Ok) return nullptr;
  // GetFamilies below is given room for a single family, so font data with none or several is
  // refused.
  if (gdi->fonts->GetFamilyCount() != 1) return nullptr;
  gdi->family = std::make_unique<gp::FontFamily>();
  INT found = 0;
  if (gdi->fonts->GetFamilies(1, gdi->family.get(), &found) != gp::Ok || found != 1) return nullptr;

  // GenericTypographic returns an object shared by all users of GDI+, so the flags are set on a
  // clone.
  std::unique_ptr<gp::StringFormat> format(gp::StringFormat::GenericTypographic()->Clone());
  if (!format || format->GetLastStatus() != gp::Ok) return nullptr;
  // This replaces the flags the clone came with. Counting trailing spaces keeps measured widths
  // true to the whole string.
  format->SetFormatFlags(gp::StringFormatFlagsNoWrap | gp::StringFormatFlagsMeasureTrailingSpaces);
  format->SetTrimming(gp::StringTrimmingEllipsisCharacter);
  gdi->format = std::move(format);

  const UINT16 em = gdi->family->GetEmHeight(gp::FontStyleRegular);
  const UINT16 ascent = gdi->family->GetCellAscent(gp::FontStyleRegular);
  const UINT16 descent = gdi->family->GetCellDescent(gp::FontStyleRegular);
  // An ascent of 950 and a descent of 250 in an em of 1000 give 1.2. If the metrics cannot be
  // read, the default of 1.4 stays and the start still succeeds.
  if (gdi->family->GetLastStatus() == gp::Ok && em != 0)
    gdi->lineRatio = static_cast<float>(ascent + descent) / static_cast<float>(em);
  return gdi;
}

}  // namespace tesmarind
