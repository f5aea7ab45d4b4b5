// Wine's WinHTTP and crypt32 load a few DLLs by name on the first HTTPS
// request, by rules of their own that ignore the process's restricted DLL
// search, so a DLL planted beside the exe could be taken. Loaded from the
// system folder first, any later load by name finds them loaded.
//
// Once per process, any thread; every call after the first returns at once.
// The HTTP client calls it before its first request; the web view host calls
// it earlier, while the UI thread waits for the web view's browser to start,
// so that the first request does not pay for it.
#pragma once

namespace tesmarind {

void loadWinHttpCompanions();

}  // namespace tesmarind
