/*
 * Turns a screen's state into the words shown for it, in English or Spanish. screenText is the
 * main path: bodyOf picks the body, splitLines cuts it into rows, and a visitor adds the title,
 * any detail and the button labels. The one-line variants reuse the same bodies with line breaks
 * turned into spaces. Fixed texts stay views of string literals, which live as long as the
 * program; texts with values in them are built as new strings through fillTemplate.
 */
#include "wv2_window/prereq_screen.hpp"

#include <array>
#include <cstdio>

#include "common/text.hpp"

namespace tesmarind {
namespace {

// One text in both languages; a body's lines are separated by '\n'.
struct Bilingual {
  std::string_view english;
  std::string_view spanish;
  // Any language other than Spanish falls back to English.
  std::string_view in(UiLanguage lang) const { return lang == UiLanguage::Spanish ? spanish : english; }
};

constexpr Bilingual missingTitle{"A Windows component is missing", "Falta un componente de Windows"};
// Line breaks are placed by hand, and their number moves the layout: textLayout raises the body
// and title by 20 logical pixels per line. Leave no space beside a break, because joinedWithSpaces
// puts one there.
constexpr Bilingual missingBody{
    "Tesmarind Launcher needs a Windows component\n"
    "(Microsoft Edge WebView2) to open the installer. It will\n"
    "be installed now; Windows may ask for permission.",
    "Tesmarind Launcher necesita un componente de Windows\n"
    "(Microsoft Edge WebView2) para abrir el instalador.\n"
    "Se instala ahora; puede que Windows pida permiso."};
constexpr Bilingual installLabel{"Install", "Instalar"};
constexpr Bilingual cancelLabel{"Cancel", "Cancelar"};
constexpr Bilingual installingTitle{"Installing Microsoft Edge WebView2", "Instalando Microsoft Edge WebView2"};
constexpr Bilingual installingBody{"This can take a few minutes, depending on your connection.",
                                   "Puede tardar unos minutos, según tu conexión."};
constexpr Bilingual stillMissingTitle{"The component is still missing", "Sigue faltando el componente"};
constexpr Bilingual failedBody{
    "Microsoft Edge WebView2 could not be installed. Download\n"
    "it from Microsoft's website and open the installer again.",
    "No se pudo instalar Microsoft Edge WebView2. Descárgalo\n"
    "de la web de Microsoft y vuelve a abrir el instalador."};
constexpr Bilingual notRegisteredDetail{"Detail: when it finished, WebView2 still did not show up in Windows",
                                        "Detalle: al terminar, WebView2 sigue sin aparecer en Windows"};
constexpr Bilingual notRunDetail{"Detail: Microsoft's installer could not be run",
                                 "Detalle: el instalador de Microsoft no se pudo ejecutar"};
constexpr Bilingual outdatedTitle{"A Windows component needs updating", "Hay que actualizar un componente"};
constexpr Bilingual outdatedBody{
    "The version of Microsoft Edge WebView2 in Windows is too\n"
    "old to open the installer. It will be updated now; Windows\n"
    "may ask for permission.",
    "La versión de Microsoft Edge WebView2 que tiene Windows\n"
    "es demasiado antigua para abrir el instalador. Se actualiza\n"
    "ahora; puede que Windows pida permiso."};
constexpr Bilingual updateLabel{"Update", "Actualizar"};
constexpr Bilingual stillOutdatedTitle{"The component is still out of date", "El componente sigue sin actualizarse"};
constexpr Bilingual startFailedTitle{"The installer could not open", "No se pudo abrir el instalador"};
// Also shown outside the window's layout by startFailureBoxText, so it must read well as one
// running sentence.
constexpr Bilingual startFailedBody{
    "Microsoft Edge WebView2 did not start. Update Windows or\n"
    "download it from Microsoft's website and open the installer again.",
    "Microsoft Edge WebView2 no arrancó. Actualiza Windows o\n"
    "descárgalo de la web de Microsoft y vuelve a abrir el instalador."};
constexpr Bilingual retryLabel{"Retry", "Reintentar"};
constexpr Bilingual closeLabel{"Close", "Cerrar"};

// The placeholder takes the eight hex digits from exitCodeDetail; the 0x prefix belongs to the
// template.
constexpr Bilingual codeTemplate{"Detail: Microsoft's installer ended with code 0x{}",
                                 "Detalle: el instalador de Microsoft terminó con el código 0x{}"};
// versionDetail passes the found version first and the minimum second, so both languages must name
// them in that order.
constexpr Bilingual versionTemplate{"Detail: WebView2 is still {}; {} or newer is needed",
                                    "Detalle: WebView2 sigue en la {}; hace falta la {} o más nueva"};
constexpr Bilingual textTemplate{"Detail: {}", "Detalle: {}"};
constexpr Bilingual elapsedTemplate{"{} so far", "Lleva {}"};

// Returns at least one line: an empty body gives one empty string, and a trailing break adds an
// empty last line, which would still take up a row.
std::vector<std::string> splitLines(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = body.find('\n', start)) != std::string_view::npos; start = at + 1)
    lines.emplace_back(body.substr(start, at - start));
  lines.emplace_back(body.substr(start));
  return lines;
}

// The named overloads win over the generic one. A new screen type would therefore compile here and
// silently get the failure body, whereas screenText's visitor has no catch-all and would refuse to
// compile until it is handled.
struct BodyOf {
  UiLanguage lang;
  std::string_view operator()(const MissingScreen&) const { return missingBody.in(lang); }
  std::string_view operator()(const OutdatedScreen&) const { return outdatedBody.in(lang); }
  std::string_view operator()(const InstallingScreen&) const { return installingBody.in(lang); }
  std::string_view operator()(const StartFailedScreen&) const { return startFailedBody.in(lang); }
  // The four failures of an attempt share their body.
  std::string_view operator()(const auto&) const { return failedBody.in(lang); }
};

std::string_view bodyOf(const Screen& s, UiLanguage lang) { return std::visit(BodyOf{lang}, s); }

// Swaps characters in place, so the length stays the same.
std::string joinedWithSpaces(std::string_view body) {
  std::string out(body);
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

}  // namespace

// Defined by exclusion: a screen type added later shows the badge unless it is listed here.
bool showsFailureBadge(const Screen& s) {
  return !std::holds_alternative<MissingScreen>(s) && !std::holds_alternative<OutdatedScreen>(s) &&
         !std::holds_alternative<InstallingScreen>(s);
}

std::string exitCodeDetail(std::uint32_t code, UiLanguage lang) {
  // Eight digits and the terminator; a 32-bit code never needs more. Code 1603 becomes 00000643.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
  return fillTemplate(codeTemplate.in(lang), {hex});
}

// The minimum comes from the shared constant, so the message follows when that changes.
std::string versionDetail(const RuntimeVersion& found, UiLanguage lang) {
  return fillTemplate(versionTemplate.in(lang), {found.toString(), minimumRuntimeVersion.toString()});
}

std::string textDetail(std::string_view text, UiLanguage lang) { return fillTemplate(textTemplate.in(lang), {text}); }

// Minutes are not folded into hours: 3725 seconds reads 62:05. Even the largest input takes 21
// characters, so the buffer cannot cut it short.
std::string elapsedClock(std::uint64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu:%02u", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned>(seconds % 60));
  return buf;
}

// 75 seconds gives "1:15 so far" in English.
std::string elapsedLine(std::uint64_t seconds, UiLanguage lang) {
  return fillTemplate(elapsedTemplate.in(lang), {elapsedClock(seconds)});
}

ScreenText screenText(const Screen& s, UiLanguage lang) {
  ScreenText t;
  // The body is filled before the visit because it needs only bodyOf; the visitor then adds what
  // differs per screen.
  t.bodyLines = splitLines(bodyOf(s, lang));
  // Shared by the five failure screens, so that they offer the same pair of buttons.
  const auto failureButtons = [&] {
    t.primary = std::string(retryLabel.in(lang));
    t.secondary = std::string(closeLabel.in(lang));
  };
  // Holds references to locals of screenText, so it must not outlive the visit below.
  struct Visitor {
    ScreenText& t;
    UiLanguage lang;
    const decltype(failureButtons)& failure;
    void operator()(const MissingScreen&) const {
      t.title = missingTitle.in(lang);
      t.primary = std::string(installLabel.in(lang));
      t.secondary = std::string(cancelLabel.in(lang));
    }
    void operator()(const OutdatedScreen&) const {
      t.title = outdatedTitle.in(lang);
      t.primary = std::string(updateLabel.in(lang));
      t.secondary = std::string(cancelLabel.in(lang));
    }
    // Sets no buttons and no detail, so textLayout uses the lower base line of 340.
    void operator()(const InstallingScreen&) const { t.title = installingTitle.in(lang); }
    void operator()(const InstallerFailedScreen& f) const {
      t.title = stillMissingTitle.in(lang);
      t.detail = exitCodeDetail(f.exitCode, lang);
      failure();
    }
    void operator()(const NotRegisteredScreen&) const {
      t.title = stillMissingTitle.in(lang);
      t.detail = std::string(notRegisteredDetail.in(lang));
      failure();
    }
    void operator()(const NotRunScreen&) const {
      t.title = stillMissingTitle.in(lang);
      t.detail = std::string(notRunDetail.in(lang));
      failure();
    }
    void operator()(const StillOutdatedScreen& f) const {
      t.title = stillOutdatedTitle.in(lang);
      t.detail = versionDetail(f.found, lang);
      failure();
    }
    void operator()(const StartFailedScreen& f) const {
      t.title = startFailedTitle.in(lang);
      // Without a reason the detail stays unset rather than empty, because the painter asks
      // has_value() and would otherwise move the text up for a blank line.
      if (f.detail) t.detail = textDetail(*f.detail, lang);
      failure();
    }
  };
  std::visit(Visitor{t, lang, failureButtons}, s);
  return t;
}

std::string bodyOnOneLine(const Screen& s, UiLanguage lang) { return joinedWithSpaces(bodyOf(s, lang)); }

// The same wording as the start failure screen, for plain text: the body on one line, then a blank
// line and the detail if there is one.
std::string startFailureBoxText(const std::optional<std::string>& detail, UiLanguage lang) {
  std::string text = joinedWithSpaces(startFailedBody.in(lang));
  if (detail) text += "\n\n" + textDetail(*detail, lang);
  return text;
}

}  // namespace tesmarind
