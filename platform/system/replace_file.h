#pragma once
// Writes a whole file so that a reader sees either the old contents or the new ones: a
// temporary file in the same folder, flushed to disk, then renamed over the path.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace korvel::platform::sys {

// The file gets the given mode (also when it existed with another). The path itself must not
// be a symbolic link's target that the caller did not mean: the temporary file is never
// followed. False with the reason in error on failure; the old file is then unchanged.
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string& error);

}  // namespace korvel::platform::sys
