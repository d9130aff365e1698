#pragma once
// Growable contiguous lists of fixed-size items, and the quicksort that orders a float key list
// together with a parallel list (back-to-front drawing of blended children, fire and lightning).

#include "base/component.h"
#include "base/small_set.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace vorlgl {

enum class TBaseListOption {
    bloExternalMemory,       // the data belongs to someone else and is never freed or resized here
    bloSetCountResetsMemory, // items exposed by growing Count are cleared
};
using TBaseListOptions = TSet<TBaseListOption>;

/// List of Count items of a fixed size in contiguous storage of Capacity items. Reusing a list with
/// SetCount(0) keeps its storage.
class TBaseList : public TPersistent {
public:
    ~TBaseList() override;
    VORLGL_CLASS_NAME(TBaseList)

    /// Copies the growth delta and Count of another list (storage sized to that Count); the items are
    /// copied when the item sizes match and cleared otherwise. A null source clears this list.
    void Assign(TPersistent* ASource) override;

    int Count() const { return FCount; }
    /// Sets Count (which must be >= 0), growing the storage to exactly ACount items when needed.
    void SetCount(int ACount);
    int Capacity() const { return FCapacity; }
    /// Resizes the storage to ACapacity items keeping the first ones; external storage is given up
    /// (copied) first. Count never exceeds the new capacity.
    virtual void SetCapacity(int ACapacity);
    int GrowthDelta() const { return FGrowthDelta; }
    void SetGrowthDelta(int ADelta) { FGrowthDelta = ADelta; }
    TBaseListOptions Options() const { return FOptions; }
    void SetOptions(TBaseListOptions AOptions) { FOptions = AOptions; }
    int ItemSize() const { return FItemSize; }

    /// Lets the list use ACount items at AData, owned by the caller, until its capacity changes.
    void UseExternalStorage(void* AData, int ACount);
    /// SetCount(0), then SetCapacity(0).
    void Clear();
    /// Swaps items AIndex1 and AIndex2 (not validated) through the list's swap buffer.
    void Exchange(int AIndex1, int AIndex2);

protected:
    TBaseList(int AItemSize, int AGrowthDelta);
    uint8_t* Data() const { return FData; }
    void SetCountRaw(int ACount) { FCount = ACount; }

private:
    uint8_t* FData = nullptr;
    int FCount = 0;
    int FCapacity = 0;
    int FGrowthDelta;
    int FItemSize;
    TBaseListOptions FOptions{TBaseListOption::bloSetCountResetsMemory};
    std::unique_ptr<uint8_t[]> FSwapBuffer;
};

/// Growable list of float32, growing by 16 items at a time.
class TSingleList : public TBaseList {
public:
    TSingleList() : TBaseList(sizeof(float), 16) {}
    VORLGL_CLASS_NAME(TSingleList)

    void SetCapacity(int ACapacity) override;
    /// Appends AValue, growing the storage by the growth delta when full; returns its index.
    int Add(float AValue);
    float Items(int AIndex) const { return FList[AIndex]; }
    void SetItems(int AIndex, float AValue) { FList[AIndex] = AValue; }
    float& operator[](int AIndex) { return FList[AIndex]; }
    float operator[](int AIndex) const { return FList[AIndex]; }
    /// The items as a float array (null while there is no storage).
    float* List() const { return FList; }

private:
    float* FList = nullptr;
};

namespace list_detail {

template <typename T>
void ExchangeItems(std::vector<T>& AItems, int AIndex1, int AIndex2) {
    std::swap(AItems[static_cast<size_t>(AIndex1)], AItems[static_cast<size_t>(AIndex2)]);
}

template <typename TList>
auto ExchangeItems(TList& AItems, int AIndex1, int AIndex2) -> decltype(AItems.Exchange(AIndex1, AIndex2)) {
    return AItems.Exchange(AIndex1, AIndex2);
}

inline int32_t KeyBits(float AKey) {
    int32_t bits;
    std::memcpy(&bits, &AKey, sizeof bits);
    return bits;
}

// Hoare partitioning of lo..hi around the copied middle key; Less(a, b) / Greater(a, b) compare keys.
// The scans stop at elements that fail their own test, so even NaN keys never move them outside
// lo..hi.
template <typename TItems, typename TLess, typename TGreater>
void SortRange(int ALo, int AHi, TSingleList& AKeys, TItems& AItems, TLess ALess, TGreater AGreater);

} // namespace list_detail

/// Sorts AKeys[ALo..AHi] ascending (as floats) and applies every exchange to AItems too. AItems is a
/// std::vector or any list with Exchange(i, j). Indices are not validated; the order of equal keys
/// is not defined.
template <typename TItems>
void SortByKeys(int ALo, int AHi, TSingleList& AKeys, TItems& AItems) {
    list_detail::SortRange(
        ALo, AHi, AKeys, AItems, [](float a, float b) { return a < b; },
        [](float a, float b) { return a > b; });
}

/// SortByKeys with the partition comparing the keys' bit patterns as signed integers: the same
/// result for keys that are all >= 0 (squared distances).
template <typename TItems>
void SortByKeyBits(int ALo, int AHi, TSingleList& AKeys, TItems& AItems) {
    using list_detail::KeyBits;
    list_detail::SortRange(
        ALo, AHi, AKeys, AItems, [](float a, float b) { return KeyBits(a) < KeyBits(b); },
        [](float a, float b) { return KeyBits(a) > KeyBits(b); });
}

namespace list_detail {

template <typename TItems, typename TLess, typename TGreater>
void SortRange(int ALo, int AHi, TSingleList& AKeys, TItems& AItems, TLess ALess, TGreater AGreater) {
    float* keys = AKeys.List();
    if (AHi - ALo > 1) {
        int i, j;
        do {
            i = ALo;
            j = AHi;
            const float pivot = keys[(ALo + AHi) / 2];
            do {
                while (ALess(keys[i], pivot))
                    ++i;
                while (AGreater(keys[j], pivot))
                    --j;
                if (i <= j) {
                    AKeys.Exchange(i, j);
                    ExchangeItems(AItems, i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            // The left part always sorts as floats, whichever comparison partitioned this range.
            if (j > ALo)
                SortByKeys(ALo, j, AKeys, AItems);
            ALo = i;
        } while (i < AHi);
    } else if (AHi - ALo == 1 && keys[AHi] < keys[ALo]) {
        AKeys.Exchange(ALo, AHi);
        ExchangeItems(AItems, ALo, AHi);
    }
}

} // namespace list_detail

} // namespace vorlgl
