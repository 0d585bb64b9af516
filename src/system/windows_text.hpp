#pragma once
// Text at the edge of the Windows API: the program keeps UTF-8 everywhere,
// Windows takes and gives UTF-16. Every call into Windows converts here, so a
// file named "Müller 日本.mp4" reaches the system as it is.
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel::system {

// Fails for bytes that are not UTF-8 ("not valid UTF-8"): a path that does
// not convert faithfully must not name some other file.
Result<std::wstring> widen(std::string_view utf8);

// Unpaired surrogates, which Windows allows in names, become U+FFFD.
std::string narrow(std::wstring_view utf16);

// An environment variable's value; empty when it is unset.
std::wstring environmentValue(const wchar_t* name);

// The system's text for a Windows error code, in lower case and without the
// trailing full stop: "the system cannot find the file specified".
std::string windowsReason(unsigned long code);

// "<context>: <the system's reason>".
Error windowsError(std::string_view context, unsigned long code);

}  // namespace quorvel::system
