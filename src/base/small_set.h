#pragma once
// A `set of E` over an enumeration with at most 32 members, held in one 32-bit word.

#include <cstdint>
#include <initializer_list>

namespace vorlgl {

/// Set of enumeration members; bit n stands for the member whose value is n.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> AMembers) {
        for (E m : AMembers)
            FBits |= Bit(m);
    }
    static constexpr TSet FromBits(uint32_t ABits) {
        TSet s;
        s.FBits = ABits;
        return s;
    }

    constexpr bool Contains(E AMember) const { return (FBits & Bit(AMember)) != 0; }
    constexpr void Include(E AMember) { FBits |= Bit(AMember); }
    constexpr void Exclude(E AMember) { FBits &= ~Bit(AMember); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint32_t Bits() const { return FBits; }

    constexpr TSet operator+(TSet AOther) const { return FromBits(FBits | AOther.FBits); }
    constexpr TSet operator-(TSet AOther) const { return FromBits(FBits & ~AOther.FBits); }
    constexpr TSet operator*(TSet AOther) const { return FromBits(FBits & AOther.FBits); }
    constexpr bool operator==(TSet AOther) const { return FBits == AOther.FBits; }
    constexpr bool operator!=(TSet AOther) const { return FBits != AOther.FBits; }

private:
    static constexpr uint32_t Bit(E AMember) { return uint32_t(1) << static_cast<unsigned>(AMember); }
    uint32_t FBits = 0;
};

} // namespace vorlgl
