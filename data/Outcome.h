// What became of a change, said first in the message of an error that ended a save, a deletion
// or a refresh: "nada foi gravado", "a alteração pode ou não ter sido gravada" or "a conta foi
// gravada", then what the server or the layer said.
#pragma once

#include <string>

#include "data/Errors.h"

namespace orvanel::data {

// The error of a save, a deletion or a refresh that stored nothing the error does not speak of:
// its text when it already says what became of the change, else "Nada foi gravado." before it.
// Called in the handler that caught the error: an error that says it is thrown on unchanged.
[[noreturn]] void ThrowWithOutcome(const DatabaseError& error);

// The error of the refresh that follows a stored save or deletion: the change is stored, only
// the list could not be read again. `stored` (code page) says what was stored, in place of "A
// conta foi gravada" (an undo, many accounts at once).
[[noreturn]] void ThrowStoredButNotRefreshed(const DatabaseError& error);
[[noreturn]] void ThrowStoredButNotRefreshed(const DatabaseError& error, const std::string& stored);

// The text of an error that ended work before anything was written: as it is when it says what
// became of the change, else "Nada foi gravado. " before it.
std::string TextWithOutcome(const DatabaseError& error);

// True when the text (code page) says what became of a change.
bool SaysOutcome(const std::string& text);

}  // namespace orvanel::data
