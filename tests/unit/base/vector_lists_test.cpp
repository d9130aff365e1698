/*
 * Checks the key sorts, SortByKeys and SortByKeyBits, and the growable float list TSingleList that
 * holds their keys. The sorting cases fill a list through Fill, sort an inclusive index range
 * together with a parallel item list, and read the keys back through KeysOf. One table of inputs
 * drives both sorts, and a separate test surrounds NaN keys with guard values. The remaining tests
 * follow the list's count and capacity through growing, shrinking, assigning and borrowing
 * external storage.
 */
#include "base/vector_lists.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// Lists are not copyable, so helpers fill one in place.
void Fill(TSingleList& AList, const std::vector<float>& AValues) {
    for (float v : AValues)
        AList.Add(v);
}

// An empty list may hand out a null pointer with a count of 0, which gives an empty range and so
// an empty vector.
std::vector<float> KeysOf(const TSingleList& AKeys) {
    return std::vector<float>(AKeys.List(), AKeys.List() + AKeys.Count());
}

struct SortCase {
    const char* Name;
    std::vector<float> Keys;
};

const SortCase SortCases[] = {
    {"Empty", {}},
    {"Single", {4}},
    {"TwoSwapped", {2, 1}},
    {"TwoInOrder", {1, 2}},
    {"Duplicates", {3, 1, 2, 1}},
    {"Descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    {"AllEqual", {5, 5, 5, 5, 5}},
    {"Mixed", {0.5f, 17, 3.25f, 0, 1e6f, 2, 2, 8, 0.125f, 42, 7, 3.25f, 1, 99, 0.75f, 5, 6}},
};

void PrintTo(const SortCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class SortTest : public testing::TestWithParam<SortCase> {};

// Each item remembers its key, so the test sees whether the items followed their keys.
void CheckSorted(const std::vector<float>& AInput, bool AByBits) {
    TSingleList keys;
    Fill(keys, AInput);
    std::vector<float> items = AInput;
    // The upper bound is inclusive, so an empty input calls the sort with the range 0..-1, which
    // has to be accepted as nothing to do.
    if (AByBits)
        SortByKeyBits(0, keys.Count() - 1, keys, items);
    else
        SortByKeys(0, keys.Count() - 1, keys, items);
    // The items began as a copy of the keys, so after a correct sort both lists equal the sorted
    // input. Duplicate keys carry equal items, so their relative order is not checked.
    std::vector<float> expected = AInput;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(KeysOf(keys), expected);
    EXPECT_EQ(items, expected);
}

TEST_P(SortTest, SortsKeysWithTheirItems) {
    CheckSorted(GetParam().Keys, false);
}

// Non-negative IEEE floats order the same way as their bit patterns read as integers, while
// negative ones would not. The shared table therefore has to stay free of negative keys.
TEST_P(SortTest, KeyBitsSortAgreesForNonNegativeKeys) {
    CheckSorted(GetParam().Keys, true);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SortTest, testing::ValuesIn(SortCases),
                         [](const testing::TestParamInfo<SortCase>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST(SortByKeys, ItemsFollowTheirKeysInAnyList) {
    TSingleList keys;
    Fill(keys, {3, 1, 2, 0.5f});
    std::vector<std::string> names{"c", "a", "b", "half"};
    SortByKeys(0, 3, keys, names);
    EXPECT_EQ(names, (std::vector<std::string>{"half", "a", "b", "c"}));

    // A list class of its own with Exchange works as the parallel list too.
    TSingleList keys2;
    Fill(keys2, {2, 1});
    TSingleList parallel;
    Fill(parallel, {20, 10});
    SortByKeys(0, 1, keys2, parallel);
    EXPECT_EQ(KeysOf(parallel), (std::vector<float>{10, 20}));
}

// Every ordered comparison with NaN is false, so a scan that waits for a comparison to stop it
// could run past the range. No particular order is expected here, only that the range's edges hold
// and that pairs stay together.
TEST(SortByKeys, StaysInsideRangeEvenWithNaNKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> inputs = {
        {nan, 3, 1, 2}, {3, nan, nan, 1, 2}, {1, 2, nan, 0, 5, nan, 4}, {nan, nan, nan}};
    for (bool byBits : {false, true}) {
        for (const auto& input : inputs) {
            // Guards outside lo..hi would be pulled in by any scan that overruns the range.
            std::vector<float> all{-100};
            all.insert(all.end(), input.begin(), input.end());
            all.push_back(-200);
            TSingleList keys;
            Fill(keys, all);
            // Each item is the original index of its key. For {nan, 3, 1, 2} the padded list has
            // six entries, hi is 4, and the guards at 0 and 5 must stay in place.
            std::vector<int> items(all.size());
            for (size_t i = 0; i < items.size(); ++i)
                items[i] = static_cast<int>(i);
            const int hi = keys.Count() - 2;
            if (byBits)
                SortByKeyBits(1, hi, keys, items);
            else
                SortByKeys(1, hi, keys, items);
            EXPECT_EQ(keys[0], -100.0f);
            EXPECT_EQ(keys[hi + 1], -200.0f);
            EXPECT_EQ(items.front(), 0);
            EXPECT_EQ(items.back(), hi + 1);
            // Every key still travels with its own item.
            for (int i = 1; i <= hi; ++i) {
                // NaN is unequal even to itself, so a NaN key matches its original through isnan
                // on both sides.
                const float original = all[static_cast<size_t>(items[static_cast<size_t>(i)])];
                EXPECT_TRUE(keys[i] == original || (std::isnan(keys[i]) && std::isnan(original)));
            }
        }
    }
}

// Capacity moves in steps of the growth delta when Add finds the storage full: 16 items fit in the
// first block, the 17th brings it to 32. SetCount(0) keeps the block, whereas Clear releases it.
TEST(SingleList, GrowsBySixteenAndKeepsStorageWhenEmptied) {
    TSingleList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.List(), nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list.Add(static_cast<float>(i)), i);
    EXPECT_EQ(list.Capacity(), 16);
    list.Add(16);
    EXPECT_EQ(list.Count(), 17);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list[16], 16.0f);

    list.SetCount(0);
    EXPECT_EQ(list.Capacity(), 32); // reused frame after frame without reallocating
    list.SetCount(40);              // grows to exactly the requested count
    EXPECT_EQ(list.Capacity(), 40);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(SingleList, GrowingCountClearsTheNewItems) {
    TSingleList list;
    list.SetCount(5);
    EXPECT_EQ(KeysOf(list), std::vector<float>(5, 0.0f));
    // Nonzero values at indices 3 and 4 would show up again after shrinking to 3 and growing back
    // to 5 if the growth did not clear them.
    list[3] = 7;
    list[4] = 8;
    list.SetCount(3);
    list.SetCount(5); // the items that came back are cleared again
    EXPECT_EQ(KeysOf(list), (std::vector<float>{0, 0, 0, 0, 0}));
}

TEST(SingleList, NegativeCountIsAnAssertionFailure) {
    TSingleList list;
    try {
        list.SetCount(-1);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // rfind with start position 0 tests for a prefix, so the line number that follows in the
        // message is left open.
        EXPECT_EQ(e.Message().rfind("Echec de l'assert (vector_lists.cpp, ligne ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(list.Count(), 0);
}

TEST(SingleList, ShrinkingCapacityNeverLeavesCountPastTheStorage) {
    TSingleList list;
    Fill(list, {1, 2, 3, 4, 5});
    // Cutting the capacity below the count drops the items at the end: five items with room for
    // two leave {1, 2}.
    list.SetCapacity(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(KeysOf(list), (std::vector<float>{1, 2}));
}

TEST(SingleList, AssignCopiesValuesAndGrowthDelta) {
    TSingleList source;
    Fill(source, {1.5f, 2.5f, 3.5f});
    source.SetGrowthDelta(4);
    TSingleList copy;
    copy.Assign(&source);
    EXPECT_EQ(KeysOf(copy), KeysOf(source));
    // The copy is sized to its 3 values rather than rounded up to a block. The next Add then grows
    // it by the copied delta, 3 + 4 = 7.
    EXPECT_EQ(copy.Capacity(), 3);
    EXPECT_EQ(copy.GrowthDelta(), 4);
    copy.Add(9);
    EXPECT_EQ(copy.Capacity(), 7);

    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Capacity(), 0);

    // A source of an unrelated class is refused by an exception, while a null source above simply
    // empties the list.
    TPersistent unrelated;
    EXPECT_THROW(copy.Assign(&unrelated), EConvertError);
}

// The list works directly on the caller's array until it has to grow. From then on it owns a
// separate copy and drops the external-memory option, and the caller's array keeps its contents.
TEST(SingleList, ExternalStorageIsCopiedBeforeResizing) {
    float external[3] = {1, 2, 3};
    TSingleList list;
    list.UseExternalStorage(external, 3);
    EXPECT_EQ(list.List(), external);
    list.Add(4); // storage full: the list takes a copy of its own
    EXPECT_NE(list.List(), external);
    EXPECT_EQ(KeysOf(list), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_FALSE(list.Options().Contains(TBaseListOption::bloExternalMemory));
    EXPECT_EQ(external[2], 3.0f);
}

} // namespace
} // namespace vorlgl
