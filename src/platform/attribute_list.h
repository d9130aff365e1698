#pragma once
// The attribute lists that the window-system configuration calls take (glXChooseFBConfig,
// eglChooseConfig): (name, value) pairs ended by a terminator the list already holds.

#include <cstddef>
#include <vector>

namespace vorlgl {

/// Sets AName to AValue in AList, adding the pair before the terminator when AName is not there.
inline void SetListAttribute(std::vector<int>& AList, int AName, int AValue) {
    for (size_t i = 0; i + 1 < AList.size(); i += 2)
        if (AList[i] == AName) {
            AList[i + 1] = AValue;
            return;
        }
    AList.insert(AList.end() - 1, {AName, AValue});
}

/// Removes AName's pair from AList; nothing when it is not there.
inline void RemoveListAttribute(std::vector<int>& AList, int AName) {
    for (size_t i = 0; i + 1 < AList.size(); i += 2)
        if (AList[i] == AName) {
            AList.erase(AList.begin() + static_cast<long>(i), AList.begin() + static_cast<long>(i) + 2);
            return;
        }
}

} // namespace vorlgl
