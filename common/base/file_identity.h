#pragma once
// Which file a name opens, as opposed to how it is spelt: two entries, files
// or jobs whose names give one key may touch one file and must not be handled
// at once.
#include <string>

#include "tstring.h"

// The key of the file Windows opens for name, a path relative to a folder both
// names share: separators of both kinds and runs of them count as one, the
// trailing dots and blanks of each part go (Windows drops them from the last
// one; dropping them everywhere only makes more names meet), and case is folded
// as Windows folds it for file names. Empty when the spelling cannot tell the
// file: a part that may be the short (8.3) alias of another name, or a stream.
std::wstring FileIdentity(const TString& name);
