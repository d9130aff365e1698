#pragma once
// An environment variable set or unset for one scope of a test.

#include <cstdlib>
#include <string>

namespace vorlgl::testing {

/// Sets or unsets an environment variable for one scope, then puts it back.
class TScopedVariable {
public:
    /// AValue null unsets AName.
    TScopedVariable(const char* AName, const char* AValue) : FName(AName) {
        const char* previous = std::getenv(AName);
        FHad = previous != nullptr;
        FPrevious = previous ? previous : "";
        if (AValue)
            setenv(AName, AValue, 1);
        else
            unsetenv(AName);
    }
    ~TScopedVariable() {
        if (FHad)
            setenv(FName, FPrevious.c_str(), 1);
        else
            unsetenv(FName);
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    const char* FName;
    bool FHad;
    std::string FPrevious;
};

} // namespace vorlgl::testing
