// The script the program adds to the page at document creation, before the
// page's own scripts: it defines window.__TESMARIND__ (invoke, listen,
// window.minimize/close/startDragging) over the web view's messages, the
// data-drag-region drag area, and keeps the page from being zoomed. Pure.
#pragma once
#include <string_view>

namespace tesmarind {

std::string_view shellScript();

}  // namespace tesmarind
