// The WebView2 bootstrapper carried in the program's own file as a resource.
// The bytes live in the mapped image for the whole process. Any thread.
#pragma once
#include <cstddef>
#include <span>

namespace tesmarind {

// Empty when the program carries none (a build without the resource).
std::span<const std::byte> carriedBootstrapper();

}  // namespace tesmarind
