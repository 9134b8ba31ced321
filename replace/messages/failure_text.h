#pragma once
// The French words for a failure's facts.

#include <string>

#include "replace/messages/failure.h"

namespace remplacer {

// The whole text shown for `facts` (UTF-8).
std::string FailureText(const FailureFacts& facts);
// Whether FailureText names the file.
bool FailureTextNamesTheFile(const FailureFacts& facts);
// Why a file is not text, for kNulByte and kWideText: "il contient un octet nul".
std::string NotTextReason(FailureKind kind);

}  // namespace remplacer
