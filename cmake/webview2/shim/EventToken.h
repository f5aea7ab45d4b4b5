// WebView2.h includes "EventToken.h"; MinGW-w64 ships it as eventtoken.h and
// Linux file names are case-sensitive.
#pragma once
#include <eventtoken.h>
