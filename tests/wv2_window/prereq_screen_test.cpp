/*
 * Checks the words the prerequisite window shows without creating a window: values go in, returned
 * strings are compared, and the tests share no state. The composers for exit code, version and
 * elapsed time are tested on their own first. Some of the same detail strings then come back as
 * fields of screenText, which gathers title, body, detail and buttons for a screen. The message
 * box texts reuse those bodies joined into one line, so a change of wording can need edits in more
 * than one test.
 */
#include "wv2_window/prereq_screen.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

using enum UiLanguage;

// The low ten bits of a Windows language id hold the language and the bits above them the region.
// 0x0C0A, 0x080A and 0x040A all leave 0x0A, so the region must not matter. 0x0403 has the same
// upper bits as 0x040A but leaves 0x03, and like the other languages here it falls back to
// English.
TEST(UiLanguageRule, SpanishOfAnyRegionOnly) {
  EXPECT_EQ(uiLanguageFromLangId(0x0C0A), Spanish);  // Spain, modern sort
  EXPECT_EQ(uiLanguageFromLangId(0x080A), Spanish);  // Mexico
  EXPECT_EQ(uiLanguageFromLangId(0x040A), Spanish);
  EXPECT_EQ(uiLanguageFromLangId(0x0403), English);  // Catalan
  EXPECT_EQ(uiLanguageFromLangId(0x0409), English);
  EXPECT_EQ(uiLanguageFromLangId(0x0407), English);
}

// Short codes are padded with zeros: 1603 is 6*256 + 4*16 + 3, hence 0x00000643. Codes with the
// top bit set, such as 0x80070005, must print as unsigned, with no minus sign.
TEST(ComposedLines, ExitCodeAsEightUpperCaseHexDigits) {
  EXPECT_EQ(exitCodeDetail(0x80070005, English), "Detail: Microsoft's installer ended with code 0x80070005");
  EXPECT_EQ(exitCodeDetail(5, English), "Detail: Microsoft's installer ended with code 0x00000005");
  EXPECT_EQ(exitCodeDetail(1603, English), "Detail: Microsoft's installer ended with code 0x00000643");
  EXPECT_EQ(exitCodeDetail(0xDEADBEEF, Spanish),
            "Detalle: el instalador de Microsoft terminó con el código 0xDEADBEEF");
}

// Only the version found is passed in; the minimum comes from the code under test. Raising that
// minimum means changing these strings and the StillOutdatedScreen rows further down.
TEST(ComposedLines, VersionDetailNamesFoundAndMinimum) {
  EXPECT_EQ(versionDetail({91, 0, 864, 59}, English),
            "Detail: WebView2 is still 91.0.864.59; 92.0.902.49 or newer is needed");
  EXPECT_EQ(versionDetail({91, 0, 864, 59}, Spanish),
            "Detalle: WebView2 sigue en la 91.0.864.59; hace falta la 92.0.902.49 o más nueva");
}

// Minutes are not padded and do not roll over into hours: 4503 s is 75*60 + 3, shown as 75:03. The
// pair 59 and 60 pins the step from seconds to minutes.
TEST(ComposedLines, ElapsedMinutesAndTwoDigitSeconds) {
  EXPECT_EQ(elapsedClock(0), "0:00");
  EXPECT_EQ(elapsedClock(7), "0:07");
  EXPECT_EQ(elapsedClock(59), "0:59");
  EXPECT_EQ(elapsedClock(60), "1:00");
  EXPECT_EQ(elapsedClock(765), "12:45");
  EXPECT_EQ(elapsedClock(4503), "75:03");
  EXPECT_EQ(elapsedLine(7, English), "0:07 so far");
  EXPECT_EQ(elapsedLine(765, Spanish), "Lleva 12:45");
}

// Quotes, braces and a percent sign would be changed or rejected if the text were ever used as a
// format string, so it has to be inserted as plain data.
TEST(ComposedLines, DetailTextIsInsertedUnchanged) {
  EXPECT_EQ(textDetail("WebView2: \"x\" {} 50%", English), "Detail: WebView2: \"x\" {} 50%");
  EXPECT_EQ(textDetail("x", Spanish), "Detalle: x");
}

// One row of the table below. The rows fill the fields by position, so a new or moved field means
// touching them all.
struct ScreenCase {
  Screen screen;
  UiLanguage lang;
  const char* title;
  std::size_t lines;
  const char* firstLine;
  // Here and in the two button labels, nullopt means the screen has no such element, which is not
  // the same as an empty string.
  std::optional<std::string> detail;
  std::optional<std::string> primary;
  std::optional<std::string> secondary;
  bool badge;
};

TEST(ScreenTexts, EveryScreenInBothLanguages) {
  const std::optional<std::string> none;
  // The installing rows have no buttons because that screen asks nothing. StartFailedScreen
  // appears with and without a message: without one the detail must be absent, not a bare
  // "Detalle:" label.
  const std::vector<ScreenCase> cases = {
      {MissingScreen{}, English, "A Windows component is missing", 3, "Tesmarind Launcher needs a Windows component",
       none, "Install", "Cancel", false},
      {MissingScreen{}, Spanish, "Falta un componente de Windows", 3,
       "Tesmarind Launcher necesita un componente de Windows", none, "Instalar", "Cancelar", false},
      {OutdatedScreen{}, English, "A Windows component needs updating", 3,
       "The version of Microsoft Edge WebView2 in Windows is too", none, "Update", "Cancel", false},
      {OutdatedScreen{}, Spanish, "Hay que actualizar un componente", 3,
       "La versión de Microsoft Edge WebView2 que tiene Windows", none, "Actualizar", "Cancelar", false},
      {InstallingScreen{}, English, "Installing Microsoft Edge WebView2", 1,
       "This can take a few minutes, depending on your connection.", none, none, none, false},
      {InstallingScreen{}, Spanish, "Instalando Microsoft Edge WebView2", 1,
       "Puede tardar unos minutos, según tu conexión.", none, none, none, false},
      {InstallerFailedScreen{1603}, English, "The component is still missing", 2,
       "Microsoft Edge WebView2 could not be installed. Download",
       "Detail: Microsoft's installer ended with code 0x00000643", "Retry", "Close", true},
      {NotRegisteredScreen{}, Spanish, "Sigue faltando el componente", 2,
       "No se pudo instalar Microsoft Edge WebView2. Descárgalo",
       "Detalle: al terminar, WebView2 sigue sin aparecer en Windows", "Reintentar", "Cerrar", true},
      {NotRegisteredScreen{}, English, "The component is still missing", 2,
       "Microsoft Edge WebView2 could not be installed. Download",
       "Detail: when it finished, WebView2 still did not show up in Windows", "Retry", "Close", true},
      {NotRunScreen{}, English, "The component is still missing", 2,
       "Microsoft Edge WebView2 could not be installed. Download", "Detail: Microsoft's installer could not be run",
       "Retry", "Close", true},
      {NotRunScreen{}, Spanish, "Sigue faltando el componente", 2,
       "No se pudo instalar Microsoft Edge WebView2. Descárgalo",
       "Detalle: el instalador de Microsoft no se pudo ejecutar", "Reintentar", "Cerrar", true},
      {StillOutdatedScreen{{91, 0, 864, 59}}, English, "The component is still out of date", 2,
       "Microsoft Edge WebView2 could not be installed. Download",
       "Detail: WebView2 is still 91.0.864.59; 92.0.902.49 or newer is needed", "Retry", "Close", true},
      {StillOutdatedScreen{{91, 0, 864, 59}}, Spanish, "El componente sigue sin actualizarse", 2,
       "No se pudo instalar Microsoft Edge WebView2. Descárgalo",
       "Detalle: WebView2 sigue en la 91.0.864.59; hace falta la 92.0.902.49 o más nueva", "Reintentar", "Cerrar",
       true},
      {StartFailedScreen{"WebView2: boom"}, English, "The installer could not open", 2,
       "Microsoft Edge WebView2 did not start. Update Windows or", "Detail: WebView2: boom", "Retry", "Close", true},
      {StartFailedScreen{}, Spanish, "No se pudo abrir el instalador", 2,
       "Microsoft Edge WebView2 no arrancó. Actualiza Windows o", none, "Reintentar", "Cerrar", true},
  };
  for (const auto& c : cases) {
    const ScreenText t = screenText(c.screen, c.lang);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(t.title, c.title);
    // This has to be an ASSERT: the next line reads element 0, which an empty body does not have.
    // A wrong count ends the whole test, so later rows are not checked.
    ASSERT_EQ(t.bodyLines.size(), c.lines);
    EXPECT_EQ(t.bodyLines[0], c.firstLine);
    EXPECT_EQ(t.detail, c.detail);
    EXPECT_EQ(t.primary, c.primary);
    EXPECT_EQ(t.secondary, c.secondary);
    EXPECT_EQ(showsFailureBadge(c.screen), c.badge);
  }
}

// The text arrives already broken into lines, so the break points are part of what is expected.
// Comparing whole vectors also catches an extra or missing line.
TEST(ScreenTexts, BodiesLineByLine) {
  EXPECT_EQ(screenText(MissingScreen{}, English).bodyLines,
            (std::vector<std::string>{"Tesmarind Launcher needs a Windows component",
                                      "(Microsoft Edge WebView2) to open the installer. It will",
                                      "be installed now; Windows may ask for permission."}));
  EXPECT_EQ(screenText(OutdatedScreen{}, Spanish).bodyLines,
            (std::vector<std::string>{"La versión de Microsoft Edge WebView2 que tiene Windows",
                                      "es demasiado antigua para abrir el instalador. Se actualiza",
                                      "ahora; puede que Windows pida permiso."}));
  EXPECT_EQ(screenText(StartFailedScreen{}, English).bodyLines[1],
            "download it from Microsoft's website and open the installer again.");
}

TEST(MessageBoxTexts, BodyOnOneLineAndStartFailure) {
  EXPECT_EQ(bodyOnOneLine(NotRunScreen{}, English),
            "Microsoft Edge WebView2 could not be installed. Download it from Microsoft's website and open the "
            "installer again.");
  // The one-line body leaves the detail out: exit code 1 is passed in but does not appear in the
  // result.
  EXPECT_EQ(bodyOnOneLine(InstallerFailedScreen{1}, Spanish),
            "No se pudo instalar Microsoft Edge WebView2. Descárgalo de la web de Microsoft y vuelve a abrir el "
            "instalador.");
  EXPECT_EQ(bodyOnOneLine(MissingScreen{}, English),
            "Tesmarind Launcher needs a Windows component (Microsoft Edge WebView2) to open the installer. It will "
            "be installed now; Windows may ask for permission.");
  // The detail follows the body after a blank line. Without a detail, as in the next check, the
  // text must end at the body's full stop with no trailing line breaks.
  EXPECT_EQ(startFailureBoxText(std::string("WebView2: gone"), English),
            "Microsoft Edge WebView2 did not start. Update Windows or download it from Microsoft's website and open "
            "the installer again.\n\nDetail: WebView2: gone");
  EXPECT_EQ(startFailureBoxText(std::nullopt, Spanish),
            "Microsoft Edge WebView2 no arrancó. Actualiza Windows o descárgalo de la web de Microsoft y vuelve a "
            "abrir el instalador.");
}

}  // namespace
}  // namespace tesmarind
