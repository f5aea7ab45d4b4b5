// The verified installer kept between runs, so a retry of the same version
// skips the download. Any thread; the lock is held only to take or store it.
#pragma once
#include "flow/engine.hpp"

namespace tesmarind {

// Takes the kept download out of the state; if there was one, closes the
// engine's handle on its file and deletes its work folder.
void forgetDownload(const Engine& engine);

// Stores `download` as the kept one; a different one kept before is forgotten.
void keepDownload(const Engine& engine, VerifiedDownload download);

}  // namespace tesmarind
