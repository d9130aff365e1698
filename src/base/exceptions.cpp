/*
 * Formats messages in two passes, the first measuring and the second writing, and raises failed
 * assertions through that same formatter.
 */
#include "base/exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vorlgl {

std::string Format(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    // A va_list is spent once vsnprintf has walked it, so measuring uses a copy and args stays
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, AFormat, copy);
    va_end(copy);
    std::string result(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(result.data(), result.size() + 1, AFormat, args);
    va_end(args);
    return result;
}

void AssertionFailed(const char* AText, const char* AFile, int ALine) {
    const char* text = (AText && *AText) ? AText : "Echec de l'assert";
    const char* slash = std::strrchr(AFile, '/');
    throw EAssertionFailed(Format("%s (%s, ligne %d)", text, slash ? slash + 1 : AFile, ALine));
}

} // namespace vorlgl
