// The time limits of the program's network access. A name lookup is bounded
// like connecting, so that neither a slow resolver nor a silent host can hang
// a request (or a tunnel of the SOCKS bridge) for ever. Constants; any thread.
#pragma once
#include <chrono>
#include <string_view>

namespace tesmarind {

// Every request says who asks: the product's name and version.
inline constexpr std::string_view userAgent = "TesmarindSetup/0.1.0";

inline constexpr std::chrono::milliseconds nameLookupLimit{15000};
inline constexpr std::chrono::milliseconds connectLimit{15000};
inline constexpr std::chrono::milliseconds responseHeadLimit{30000};

// What an HTTP session is given, in WinHTTP's order and unit (milliseconds;
// 0 would mean "no limit").
struct SessionTimeouts {
  int resolveMs;
  int connectMs;
  int sendMs;
  int receiveMs;
};

inline constexpr SessionTimeouts sessionTimeouts{
    static_cast<int>(nameLookupLimit.count()), static_cast<int>(connectLimit.count()),
    static_cast<int>(responseHeadLimit.count()), static_cast<int>(responseHeadLimit.count())};

}  // namespace tesmarind
