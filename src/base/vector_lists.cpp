/*
 * Keeps fixed-size items in one raw memory block that the list either owns or borrows from a
 * caller. Storage is resized through the virtual SetCapacity, which lets TSingleList refresh its
 * typed pointer whenever the block moves; the external-memory option decides whether the old block
 * may be freed. Items are moved as plain bytes, so no constructors or destructors run for them.
 */
#include "base/vector_lists.h"

#include "base/exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vorlgl {

TBaseList::TBaseList(int AItemSize, int AGrowthDelta) : FGrowthDelta(AGrowthDelta), FItemSize(AItemSize) {
}

TBaseList::~TBaseList() {
    // Not Clear(): SetCapacity is virtual and the derived part is already gone.
    if (!FOptions.Contains(TBaseListOption::bloExternalMemory))
        std::free(FData);
}

void TBaseList::Assign(TPersistent* ASource) {
    if (ASource == this)
        return;
    if (!ASource) {
        Clear();
        return;
    }
    auto* source = dynamic_cast<TBaseList*>(ASource);
    if (!source) {
        TPersistent::Assign(ASource);
        return;
    }
    // Goes through the virtual call so that a derived list's typed pointer follows the new block
    // before items are written.
    SetCapacity(source->FCount);
    FGrowthDelta = source->FGrowthDelta;
    FCount = source->FCount;
    const size_t bytes = static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize);
    // Items of another size cannot be copied; clear them rather than expose stale memory.
    if (bytes == 0)
        return;
    if (source->FItemSize == FItemSize)
        std::memcpy(FData, source->FData, bytes);
    else
        std::memset(FData, 0, bytes);
}

void TBaseList::SetCount(int ACount) {
    VORLGL_ASSERT(ACount >= 0);
    if (ACount > FCapacity)
        SetCapacity(ACount);
    // Clears just the newly exposed items: growing a float list from 3 to 5 zeroes 8 bytes from
    // offset 12.
    if (ACount > FCount && FOptions.Contains(TBaseListOption::bloSetCountResetsMemory))
        std::memset(FData + static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize), 0,
                    static_cast<size_t>(ACount - FCount) * static_cast<size_t>(FItemSize));
    FCount = ACount;
}

void TBaseList::SetCapacity(int ACapacity) {
    VORLGL_ASSERT(ACapacity >= 0);
    if (ACapacity == FCapacity)
        return;
    const size_t bytes = static_cast<size_t>(ACapacity) * static_cast<size_t>(FItemSize);
    uint8_t* data;
    if (FOptions.Contains(TBaseListOption::bloExternalMemory)) {
        // Leave the caller's storage alone, but keep the items it held.
        data = bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr;
        if (bytes && !data)
            throw std::bad_alloc();
        const int kept = std::min(ACapacity, FCapacity);
        if (kept > 0)
            std::memcpy(data, FData, static_cast<size_t>(kept) * static_cast<size_t>(FItemSize));
        FOptions.Exclude(TBaseListOption::bloExternalMemory);
    } else if (bytes == 0) {
        // Zero bytes is handled apart because realloc may then return null, which would look like
        // a failed allocation.
        std::free(FData);
        data = nullptr;
    } else {
        // The result stays in a local until checked; on failure the old block is still valid and
        // FData still owns it.
        data = static_cast<uint8_t*>(std::realloc(FData, bytes));
        if (!data)
            throw std::bad_alloc();
    }
    FData = data;
    FCapacity = ACapacity;
    // Count may never reach past the storage.
    if (FCount > FCapacity)
        FCount = FCapacity;
}

void TBaseList::UseExternalStorage(void* AData, int ACount) {
    VORLGL_ASSERT(ACount >= 0 && (AData || ACount == 0));
    // Owned items are discarded, not copied into the caller's storage; a borrowed block is simply
    // let go.
    if (!FOptions.Contains(TBaseListOption::bloExternalMemory))
        std::free(FData);
    FData = static_cast<uint8_t*>(AData);
    FCapacity = ACount;
    FCount = ACount;
    FOptions.Include(TBaseListOption::bloExternalMemory);
    SetCapacity(ACount); // refreshes a derived list's typed view; the capacity is unchanged
}

void TBaseList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

void TBaseList::Exchange(int AIndex1, int AIndex2) {
    const size_t size = static_cast<size_t>(FItemSize);
    // One item is enough, and the buffer is kept, so repeated swaps during a sort allocate once.
    if (!FSwapBuffer)
        FSwapBuffer = std::make_unique<uint8_t[]>(size);
    uint8_t* a = FData + static_cast<size_t>(AIndex1) * size;
    uint8_t* b = FData + static_cast<size_t>(AIndex2) * size;
    std::memcpy(FSwapBuffer.get(), a, size);
    // The indices may be equal, as when the sort's scans meet on one element, and memcpy does not
    // allow overlapping ranges.
    std::memmove(a, b, size);
    std::memcpy(b, FSwapBuffer.get(), size);
}

void TSingleList::SetCapacity(int ACapacity) {
    // Must come first, since it may move the block and leave the old FList dangling.
    TBaseList::SetCapacity(ACapacity);
    FList = reinterpret_cast<float*>(Data());
}

int TSingleList::Add(float AValue) {
    // A full list of 16 grows to 32 by default; the minimum of 1 still makes room when the delta
    // is zero or negative.
    if (Count() == Capacity())
        SetCapacity(Capacity() + std::max(GrowthDelta(), 1));
    const int index = Count();
    FList[index] = AValue;
    // SetCount could clear the new item and so wipe the value just stored.
    SetCountRaw(index + 1);
    return index;
}

} // namespace vorlgl
