// The script the shell serves from its own origin before the page's scripts:
// it defines window.__TESMARIND__ (invoke, listen, window.minimize/close/
// startDragging) over the shell's WebSocket, the data-drag-region drag area,
// and keeps the page from being zoomed. Pure.
#pragma once
#include <string_view>

namespace tesmarind {

std::string_view shellScript();

}  // namespace tesmarind
