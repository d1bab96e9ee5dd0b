#pragma once
// The one sign that a place needs its password: an error whose chain holds
// the key `archive.locked`. An archive gives it when a listing, a copy out or
// a read has no password or a wrong one; the screens ask for the password by
// this key, never by the words a catalog gives it.

#include "core/base/error.h"

namespace quendral {

Error password_needed_error();

// `error` says a password is needed: itself, a cause of it, or an error its
// words are made of.
bool needs_password(const Error& error);

}  // namespace quendral
