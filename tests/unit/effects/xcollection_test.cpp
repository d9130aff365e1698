/*
 * Checks the item collection from both ends: live operations such as joining, leaving, assigning
 * and finishing loading, and the tagged byte stream that WriteItems produces and ReadItems
 * consumes. Streams are spelled out byte by byte with the two small helpers, so the tests fix the
 * format itself and not just a round trip. Reading finds classes by name, so the fixtures register
 * the item classes before each test. The malformed streams sit in a table that one parameterized
 * test walks through, comparing exception type, message and the state left behind.
 */
#include "base/exceptions.h"
#include "base/tagged_values.h"
#include "effects/xcollection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace vorlgl {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a short string value: tag 0x06, one length byte, then the raw bytes. Str("one") gives 06
// 03 6F 6E 65. The length must fit in one byte, so keep the text to 255 bytes at most.
Bytes Str(const std::string& AText) {
    Bytes out = {0x06, static_cast<uint8_t>(AText.size())};
    for (const char c : AText)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

// Joins the pieces in order without adding separators or lengths, so each piece must already be a
// complete part of the stream.
Bytes Cat(std::initializer_list<Bytes> AParts) {
    Bytes out;
    for (const Bytes& part : AParts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Two item classes of this test: the base payload (version, name), and one with a number of its own.
class TTestNamedItem : public TXCollectionItem {
public:
    explicit TTestNamedItem(TXCollection* AOwner) : TXCollectionItem(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TTestNamedItem)
    static const TXCollectionItemClass& StaticItemClass() {
        // The function-local static gives the class one record with a fixed address, and that
        // address serves as its identity: FindItemClass is expected to return this very pointer.
        // The null after "Named" leaves out the description, in which case ItemDescription() falls
        // back to "Named".
        static const TXCollectionItemClass c{"TTestNamedItem",
                                             &TXCollectionItem::StaticItemClass(),
                                             "Named",
                                             nullptr,
                                             "",
                                             false,
                                             &CreateXCollectionItem<TTestNamedItem>};
        return c;
    }

protected:
    // Lets a descendant pass its own class record up. Through the public constructor, a number
    // item would carry the record of TTestNamedItem and be written under the wrong class name.
    TTestNamedItem(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TXCollectionItem(AOwner, AClass) {}
};

class TTestNumberItem : public TTestNamedItem {
public:
    explicit TTestNumberItem(TXCollection* AOwner) : TTestNamedItem(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TTestNumberItem)
    static const TXCollectionItemClass& StaticItemClass() {
        static const TXCollectionItemClass c{"TTestNumberItem",
                                             &TTestNamedItem::StaticItemClass(),
                                             "Number",
                                             "Number item",
                                             "",
                                             false,
                                             &CreateXCollectionItem<TTestNumberItem>};
        return c;
    }
    // Writes version 0 and then the number, without calling the inherited method. The name is
    // therefore not stored, and a number item takes four bytes for -1: 02 00 02 FF.
    void WriteItemData(TValueWriter& AWriter) const override {
        AWriter.WriteInteger(0);
        AWriter.WriteInteger(Number);
    }
    // Must mirror WriteItemData: the version has to be consumed first, or it would be taken for
    // the number.
    void ReadItemData(TValueReader& AReader) override {
        ReadArchiveVersion(AReader);
        Number = AReader.ReadInteger();
    }
    // The cast yields null for a source of another class, and Number then keeps its value. The
    // inherited call runs in either case, because it copies the name and refuses sources that are
    // not items.
    void Assign(TPersistent* ASource) override {
        if (auto* source = dynamic_cast<TTestNumberItem*>(ASource))
            Number = source->Number;
        TTestNamedItem::Assign(ASource);
    }
    int32_t Number = 0;
};

class TTestSingletonItem : public TXCollectionItem {
public:
    explicit TTestSingletonItem(TXCollection* AOwner) : TXCollectionItem(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TTestSingletonItem)
    static const TXCollectionItemClass& StaticItemClass() {
        // The true flag is what sets this record apart from the other two: it limits a collection
        // to one item of the class.
        static const TXCollectionItemClass c{"TTestSingletonItem",
                                             &TXCollectionItem::StaticItemClass(),
                                             "Single",
                                             nullptr,
                                             "",
                                             true,
                                             &CreateXCollectionItem<TTestSingletonItem>};
        return c;
    }
};

// Adds nothing but a class name of its own, which is enough for Assign to treat it as a different
// collection class.
class TOtherCollection : public TXCollection {
public:
    using TXCollection::TXCollection;
    VORLGL_CLASS_NAME(TOtherCollection)
};

class XCollection : public testing::Test {
protected:
    // Runs before each test, so the same records are registered many times over in one process.
    // This relies on repeated registration being harmless.
    void SetUp() override {
        RegisterItemClass(TTestNamedItem::StaticItemClass());
        RegisterItemClass(TTestNumberItem::StaticItemClass());
    }
    // A fresh collection for each test. Items are created with new and handed to it through their
    // constructor, so the tests don't keep them in smart pointers.
    TXCollection Collection{nullptr};
};

TEST_F(XCollection, ItemsJoinAndLeaveTheirOwner) {
    auto* a = new TTestNamedItem(&Collection);
    auto* b = new TTestNumberItem(&Collection);
    auto* c = new TTestNamedItem(&Collection);
    EXPECT_EQ(Collection.Count(), 3);
    EXPECT_EQ(a->Name(), "Named");
    EXPECT_EQ(b->Name(), "Number");
    EXPECT_EQ(b->ItemClass().ItemDescription(), "Number item");
    EXPECT_EQ(a->ItemClass().ItemDescription(), "Named");
    EXPECT_EQ(c->Index(), 2);
    // The path is made of the collection's class name and the item's current index, so it changes
    // when an earlier item goes away.
    EXPECT_EQ(c->NamePath(), "TXCollection[2]");

    // Deleting an item directly takes it out of its owner. The later items close the gap, so c
    // moves from index 2 to 1 and index 2 becomes invalid.
    delete b;
    EXPECT_EQ(Collection.Count(), 2);
    EXPECT_EQ(Collection.Item(1), c);
    EXPECT_EQ(c->Index(), 1);
    EXPECT_THROW(Collection.Item(2), EListError);

    // An item without an owner belongs to no list, which is why its index is -1 and why it can
    // live on the stack.
    TTestNamedItem loose(nullptr);
    EXPECT_EQ(loose.Index(), -1);
    Collection.Clear();
    EXPECT_EQ(Collection.Count(), 0);
}

TEST_F(XCollection, ClassReferencesMatchTheirClasses) {
    TTestNumberItem item(nullptr);
    EXPECT_EQ(item.ClassName(), item.ItemClass().Name);
    EXPECT_TRUE(item.ItemClass().InheritsFrom(TTestNamedItem::StaticItemClass()));
    EXPECT_TRUE(item.ItemClass().InheritsFrom(TXCollectionItem::StaticItemClass()));
    EXPECT_FALSE(TTestNamedItem::StaticItemClass().InheritsFrom(TTestNumberItem::StaticItemClass()));
    // The pointer comparison checks that the lookup returns the registered record itself, not an
    // equal copy.
    EXPECT_EQ(FindItemClass("TTestNumberItem"), &TTestNumberItem::StaticItemClass());
    EXPECT_EQ(FindItemClass("ttestnumberitem"), nullptr);  // names are case-sensitive
    RegisterItemClass(TTestNumberItem::StaticItemClass()); // listed once only
    EXPECT_EQ(FindItemClass("TTestNumberItem"), &TTestNumberItem::StaticItemClass());
}

TEST_F(XCollection, WritesEachClassNameOnceAndReadsBackTheSameItems) {
    // The order number, named, number is deliberate: the third item repeats a class already
    // written, so its name must be replaced by an index.
    auto* first = new TTestNumberItem(&Collection);
    first->Number = 300;
    auto* named = new TTestNamedItem(&Collection);
    named->SetItemName("héllo");
    auto* second = new TTestNumberItem(&Collection);
    second->Number = -1;

    TValueWriter writer;
    Collection.WriteItems(writer);
    // Tag 02 holds a one-byte integer, 03 a two-byte one with the low byte first: 2C 01 is 0x012C,
    // or 300. Plain ASCII class names use the short form. "héllo" takes tag 14 with a four-byte
    // length of 6, since é occupies two bytes in UTF-8.
    const Bytes expected = Cat({{0x02, 0x03},
                                Str("TTestNumberItem"),
                                {0x02, 0x00, 0x03, 0x2C, 0x01},
                                Str("TTestNamedItem"),
                                {0x02, 0x00, 0x14, 0x06, 0x00, 0x00, 0x00},
                                {'h', 0xC3, 0xA9, 'l', 'l', 'o'},
                                {0x02, 0x00}, // class index 0: TTestNumberItem again
                                {0x02, 0x00, 0x02, 0xFF}});
    EXPECT_EQ(writer.Bytes(), expected);

    TXCollection copy(nullptr);
    TValueReader reader(writer.Bytes());
    copy.ReadItems(reader);
    // Shows that the reader consumed exactly what was written; a leftover byte would mean that the
    // two sides disagree on the format.
    EXPECT_TRUE(reader.EndOfData());
    ASSERT_EQ(copy.Count(), 3);
    // Dereferencing makes typeid report the dynamic class, which the static_cast below depends on.
    EXPECT_EQ(typeid(*copy.Item(0)), typeid(TTestNumberItem));
    EXPECT_EQ(static_cast<TTestNumberItem*>(copy.Item(0))->Number, 300);
    EXPECT_EQ(typeid(*copy.Item(1)), typeid(TTestNamedItem));
    EXPECT_EQ(copy.Item(1)->Name(), "héllo");
    EXPECT_EQ(static_cast<TTestNumberItem*>(copy.Item(2))->Number, -1);
    // The number items store no name, so they come back with the default one.
    EXPECT_EQ(copy.Item(2)->Name(), "Number");
}

TEST_F(XCollection, ReaderAcceptsLongStringAndWideIntegerForms) {
    // The writer picks the shortest form, but the reader must take wider ones too. Here the count
    // 2 and the second class index 0 use four bytes, version 0 uses two, and the class name has
    // tag 0C with a four-byte length of 14.
    const Bytes data = Cat({{0x04, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x0E, 0x00, 0x00, 0x00},
                            {'T', 'T', 'e', 's', 't', 'N', 'a', 'm', 'e', 'd', 'I', 't', 'e', 'm'},
                            {0x03, 0x00, 0x00},
                            Str("x"),
                            {0x04, 0x00, 0x00, 0x00, 0x00},
                            {0x02, 0x00},
                            Str("y")});
    TValueReader reader(data);
    Collection.ReadItems(reader);
    ASSERT_EQ(Collection.Count(), 2);
    EXPECT_EQ(Collection.Item(0)->Name(), "x");
    EXPECT_EQ(Collection.Item(1)->Name(), "y");
}

// One malformed stream with the exception class and message it must raise. Name also becomes part
// of the test's name, so it has to be unique and limited to letters, digits and underscores.
struct ReadErrorCase {
    const char* Name;
    Bytes Data;
    enum { Read, Assertion, List } Kind;
    const char* Message; // '*' stands for any text (line numbers, offsets)
};

// Matches the whole text, not a part of it, which is why patterns for messages with a variable
// tail end in '*'.
bool GlobMatch(const char* APattern, const char* AText) {
    if (*APattern == '\0')
        return *AText == '\0';
    // The star first tries to match nothing, then swallows one character and tries again. For
    // "a*c" against "abc" it swallows the b, after which c matches c. The check on *AText stops it
    // at the end of the text.
    if (*APattern == '*')
        return GlobMatch(APattern + 1, AText) || (*AText && GlobMatch(APattern, AText + 1));
    return *AText == *APattern && GlobMatch(APattern + 1, AText + 1);
}

// Found by the test framework through argument-dependent lookup, so a failing case is shown by its
// name instead of a dump of its bytes.
void PrintTo(const ReadErrorCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Offsets count from the start of the stream. In MissingSecondItem the count takes 2 bytes, the
// class name 16, the version 2 and the empty name 2, so the second item is expected at offset 22.
// A class index refers to names already read: after one name, 0 is valid and both 1 and -1 are
// refused.
const ReadErrorCase kReadErrorCases[] = {
    {"Empty", {}, ReadErrorCase::Read, "Tagged value expected at offset 0*"},
    {"UnknownTagForCount",
     {0x07, 0x01},
     ReadErrorCase::Read,
     "Valeur de propriété incorrecte (tag 0x07 at offset 0)"},
    {"StringForCount", Str("one"), ReadErrorCase::Read, "Valeur de propriété incorrecte"},
    {"NegativeCount", {0x02, 0xFF}, ReadErrorCase::Read, "Item count -1 out of range: 0 bytes*"},
    {"HugeCount", Cat({{0x04, 0xFF, 0xFF, 0xFF, 0x7F}, Str("TTestNamedItem"), {0x02, 0x00}, Str("")}),
     ReadErrorCase::Read, "Item count 2147483647 out of range*"},
    {"UnknownClass", Cat({{0x02, 0x01}, Str("TNoSuchItem"), {0x02, 0x00}, Str("")}), ReadErrorCase::Assertion,
     "Class TNoSuchItem unknown. Add the relevant unit to your \"uses\". (xcollection.cpp, ligne *"},
    {"ClassIndexBeforeAnyName",
     {0x02, 0x01, 0x02, 0x00, 0x02, 0x00},
     ReadErrorCase::List,
     "Indice de liste hors limites (0)"},
    {"ClassIndexOutOfRange",
     Cat({{0x02, 0x02}, Str("TTestNamedItem"), {0x02, 0x00}, Str("a"), {0x02, 0x01, 0x02, 0x00}, Str("b")}),
     ReadErrorCase::List, "Indice de liste hors limites (1)"},
    {"NegativeClassIndex",
     Cat({{0x02, 0x02}, Str("TTestNamedItem"), {0x02, 0x00}, Str("a"), {0x02, 0xFF, 0x02, 0x00}, Str("b")}),
     ReadErrorCase::List, "Indice de liste hors limites (-1)"},
    {"Utf8ClassNameIsNotAClassReference",
     {0x02, 0x01, 0x14, 0x01, 0x00, 0x00, 0x00, 'T', 0x02, 0x00, 0x06, 0x00},
     ReadErrorCase::Read,
     "Valeur de propriété incorrecte"},
    {"ArchiveVersionOne", Cat({{0x02, 0x01}, Str("TTestNamedItem"), {0x02, 0x01}, Str("")}),
     ReadErrorCase::Assertion, "Echec de l'assert (xcollection.cpp, ligne *"},
    {"TruncatedPayload", Cat({{0x02, 0x01}, Str("TTestNamedItem"), {0x02, 0x00, 0x06, 0x05, 'a', 'b'}}),
     ReadErrorCase::Read, "String length 5 at offset * runs past the end of the data*"},
    {"MissingSecondItem", Cat({{0x02, 0x02}, Str("TTestNamedItem"), {0x02, 0x00}, Str("")}),
     ReadErrorCase::Read, "Tagged value expected at offset 22, but the data ends there"},
    {"TruncatedClassName",
     {0x02, 0x01, 0x06, 0x0E, 'T', 'T'},
     ReadErrorCase::Read,
     "String length 14 at offset 2 runs past*"},
};

class XCollectionReadError : public testing::TestWithParam<ReadErrorCase> {
protected:
    void SetUp() override { RegisterItemClass(TTestNamedItem::StaticItemClass()); }
};

TEST_P(XCollectionReadError, RaisesAndLeavesTheCollectionEmpty) {
    const ReadErrorCase& c = GetParam();
    TXCollection collection(nullptr);
    new TTestNamedItem(&collection); // read replaces whatever was there
    TValueReader reader(c.Data);
    // Stays empty if nothing is thrown. An exception of a type not caught below leaves the test
    // body and fails the case as well.
    std::string message;
    try {
        collection.ReadItems(reader);
        ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_EQ(c.Kind, ReadErrorCase::Read) << e.Message();
        message = e.Message();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(c.Kind, ReadErrorCase::Assertion) << e.Message();
        message = e.Message();
    } catch (const EListError& e) {
        EXPECT_EQ(c.Kind, ReadErrorCase::List) << e.Message();
        message = e.Message();
    }
    EXPECT_TRUE(GlobMatch(c.Message, message.c_str())) << message;
    // Holds for streams that break after a good first item too: a failed read leaves neither the
    // old item nor a partial result.
    EXPECT_EQ(collection.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, XCollectionReadError, testing::ValuesIn(kReadErrorCases),
                         [](const testing::TestParamInfo<ReadErrorCase>& AInfo) { return AInfo.param.Name; });

TEST_F(XCollection, AssignCopiesItemsOfTheSameCollectionClassOnly) {
    auto* number = new TTestNumberItem(&Collection);
    number->Number = 7;
    number->SetItemName("seven");
    new TTestNamedItem(&Collection);

    TXCollection copy(nullptr);
    new TTestNamedItem(&copy);
    // The item already in copy is replaced, not added to, so the count is 2 and not 3. Each copy
    // is a new object of the source item's class, owned by copy.
    copy.Assign(&Collection);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_NE(copy.Item(0), number);
    EXPECT_EQ(typeid(*copy.Item(0)), typeid(TTestNumberItem));
    EXPECT_EQ(static_cast<TTestNumberItem*>(copy.Item(0))->Number, 7);
    EXPECT_EQ(copy.Item(0)->Name(), "seven");
    EXPECT_EQ(copy.Item(0)->Owner(), &copy);
    EXPECT_EQ(typeid(*copy.Item(1)), typeid(TTestNamedItem));

    TOtherCollection other(nullptr);
    try {
        copy.Assign(&other);
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'affecter TOtherCollection à TXCollection");
    }
    // The refusal must come before anything is cleared, so the two items from the earlier
    // assignment are still there.
    EXPECT_EQ(copy.Count(), 2);

    // A null source is not an error here; it empties the collection.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(XCollection, ItemAssignCopiesTheNameFromItemsOnly) {
    TTestNamedItem a(nullptr), b(nullptr);
    a.SetItemName("source");
    b.Assign(&a);
    EXPECT_EQ(b.Name(), "source");
    // A collection is a TPersistent and so passes the compiler, but it is no item and has to be
    // refused at run time.
    EXPECT_THROW(b.Assign(&Collection), EConvertError);
}

TEST_F(XCollection, SingletonClassesAreAcceptedOnce) {
    const auto& single = TTestSingletonItem::StaticItemClass();
    const auto& named = TTestNamedItem::StaticItemClass();
    new TTestNamedItem(&Collection);
    // The answer depends on the contents: the class is acceptable until one such item is present.
    // Other classes are unaffected, even if the collection already holds one of them.
    EXPECT_TRUE(Collection.AcceptsItemClass(single));
    new TTestSingletonItem(&Collection);
    EXPECT_FALSE(Collection.AcceptsItemClass(single));
    EXPECT_TRUE(Collection.AcceptsItemClass(named));
}

TEST_F(XCollection, FinishLoadingReachesEveryItemInOrder) {
    // Static because a member function of a local class cannot use the automatic variables of the
    // enclosing function. It outlives the test, so it is cleared before use in case the test is
    // repeated.
    static std::vector<std::string> order;
    class TRecordingItem : public TXCollectionItem {
    public:
        using TXCollectionItem::TXCollectionItem;
        void FinishLoading() override { order.push_back(Name()); }
    };
    order.clear();
    for (const char* name : {"a", "b", "c"})
        (new TRecordingItem(&Collection))->SetItemName(name);
    Collection.FinishLoading();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
} // namespace vorlgl
