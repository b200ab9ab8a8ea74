// Files the report writes: beside their final name first, put in place only when complete, so
// that a failure or a cancel never leaves a half-written file nor destroys the one that was
// there; a failure names the file and the system's reason in Portuguese.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>

#include "report/Progress.h"

namespace orvanel::report {

// The file written beside the final one while it is made.
std::filesystem::path PartialPath(const std::filesystem::path& path);

// The system's reason for a failed file operation, in Portuguese ("a pasta não existe").
std::string ReasonText(std::error_code reason);
// "Nada foi gravado: não foi possível gravar o arquivo PATH (REASON)." in the code page.
std::string SaveFailureText(const std::filesystem::path& path, std::error_code reason);
// The reason of the last failed C library call (errno), or an I/O error when it gives none.
std::error_code LastSystemError();

// Writes the file through write, which gives false when it was cancelled: then the partial file
// is removed and false given back. Throws std::runtime_error (SaveFailureText) when the file
// cannot be created, written or put in place.
bool SaveFileWhole(const std::filesystem::path& path,
                   const std::function<bool(std::ostream&)>& write);

}  // namespace orvanel::report
