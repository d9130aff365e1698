/*
 * Keeps a process-wide list of item classes and implements owned lists of mixed-class items that
 * can be copied, written as tagged values and read back. An item enters its owner's list in its
 * constructor and leaves it in its destructor, so creating or deleting an item is enough to change
 * a collection. Copying and reading both make items through the Create function of a class record,
 * then fill them with Assign or ReadItemData. Reading looks classes up by name, so a class must be
 * registered before a stream that names it is read.
 */
#include "effects/xcollection.h"

#include "base/exceptions.h"
#include "base/tagged_values.h"

#include <algorithm>
#include <typeinfo>

namespace vorlgl {

namespace {

// The local static is built on first use, so classes can be registered from static initializers of
// other source files in whatever order those run.
std::vector<const TXCollectionItemClass*>& ItemClassRegistry() {
    static std::vector<const TXCollectionItemClass*> registry;
    return registry;
}

// Every stored item takes at least its class reference, and the smallest tagged value is two bytes;
// a count above that bound cannot be honest and is refused before any item is made.
constexpr size_t kMinimumItemBytes = 2;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Class references

bool TXCollectionItemClass::InheritsFrom(const TXCollectionItemClass& AClass) const {
    // Records are compared by address, starting with this one, so a class counts as inheriting
    // from itself. This relies on one record per class.
    for (const TXCollectionItemClass* c = this; c; c = c->Parent)
        if (c == &AClass)
            return true;
    return false;
}

std::string TXCollectionItemClass::ItemDescription() const {
    return Description ? Description : DefaultItemName;
}

void RegisterItemClass(const TXCollectionItemClass& AClass) {
    auto& registry = ItemClassRegistry();
    // The test is on the address: two records with equal names would both be listed, and
    // FindItemClass would return the earlier one.
    if (std::find(registry.begin(), registry.end(), &AClass) == registry.end())
        registry.push_back(&AClass);
}

const TXCollectionItemClass* FindItemClass(const std::string& AName) {
    for (const TXCollectionItemClass* c : ItemClassRegistry())
        if (AName == c->Name)
            return c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Items

const TXCollectionItemClass& TXCollectionItem::StaticItemClass() {
    // The base class has no default name of its own; its items start unnamed.
    static const TXCollectionItemClass itemClass{
        "TXCollectionItem", nullptr, "", nullptr, "", false, &CreateXCollectionItem<TXCollectionItem>};
    return itemClass;
}

TXCollectionItem::TXCollectionItem(TXCollection* AOwner, const TXCollectionItemClass& AClass)
    : FOwner(AOwner), FName(AClass.DefaultItemName), FItemClass(&AClass) {
    // The list receives the pointer before derived constructors have run, so the item must not be
    // used through the list until construction ends.
    if (FOwner)
        FOwner->FItems.push_back(this);
}

TXCollectionItem::~TXCollectionItem() {
    // Clear nulls FOwner before deleting, which skips this step. An item deleted on its own
    // removes itself here, and the items after it move down one index.
    if (FOwner) {
        auto& items = FOwner->FItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

void TXCollectionItem::Assign(TPersistent* ASource) {
    if (auto* item = dynamic_cast<TXCollectionItem*>(ASource)) {
        FName = item->FName;
        return;
    }
    TPersistent::Assign(ASource);
}

void TXCollectionItem::ReadArchiveVersion(TValueReader& AReader) {
    const int32_t version = AReader.ReadInteger();
    VORLGL_ASSERT(version == 0);
}

void TXCollectionItem::WriteItemData(TValueWriter& AWriter) const {
    AWriter.WriteInteger(0);
    AWriter.WriteString(FName);
}

void TXCollectionItem::ReadItemData(TValueReader& AReader) {
    // The order must mirror WriteItemData: version first, then name.
    ReadArchiveVersion(AReader);
    FName = AReader.ReadString();
}

TPersistent* TXCollectionItem::GetOwner() const {
    return FOwner;
}

int TXCollectionItem::Index() const {
    return FOwner ? FOwner->IndexOf(this) : -1;
}

std::string TXCollectionItem::NamePath() const {
    return Format("%s[%d]", FOwner ? FOwner->NamePath().c_str() : "", Index());
}

// ---------------------------------------------------------------------------------------------------
// Collections

TXCollection::~TXCollection() {
    Clear();
}

void TXCollection::Clear() {
    // Detach before freeing, so that no item edits the list while it is being walked.
    std::vector<TXCollectionItem*> items;
    // After the swap FItems is already empty, so Count() is 0 for code that runs in an item's
    // destructor.
    items.swap(FItems);
    for (TXCollectionItem* item : items) {
        item->FOwner = nullptr;
        delete item;
    }
}

TXCollectionItem* TXCollection::Item(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(Format("Indice de liste hors limites (%d)", AIndex));
    return FItems[static_cast<size_t>(AIndex)];
}

int TXCollection::IndexOf(const TXCollectionItem* AItem) const {
    const auto it = std::find(FItems.begin(), FItems.end(), AItem);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TXCollection::Assign(TPersistent* ASource) {
    if (!ASource) {
        Clear();
        return;
    }
    auto* source = dynamic_cast<TXCollection*>(ASource);
    if (!source || typeid(*source) != typeid(*this)) {
        TPersistent::Assign(ASource);
        return;
    }
    // Needed before Clear, which would otherwise free the very items about to be copied.
    if (source == this)
        return;
    Clear();
    try {
        for (TXCollectionItem* sourceItem : source->FItems) {
            // Create already appends the item to this collection, so the source order is kept and
            // nothing has to be added here.
            TXCollectionItem* item = sourceItem->ItemClass().Create(this);
            item->Assign(sourceItem);
        }
    } catch (...) {
        Clear();
        throw;
    }
}

bool TXCollection::AcceptsItemClass(const TXCollectionItemClass& AClass) const {
    for (const TXCollectionItem* item : FItems) {
        const TXCollectionItemClass& itemClass = item->ItemClass();
        // The check runs both ways: a singleton class is refused when an item of it or of a
        // descendant is present, and a class is refused when it descends from the singleton class
        // of a present item.
        if (AClass.IsSingleton && itemClass.InheritsFrom(AClass))
            return false;
        if (itemClass.IsSingleton && AClass.InheritsFrom(itemClass))
            return false;
    }
    return true;
}

void TXCollection::WriteItems(TValueWriter& AWriter) const {
    std::vector<const TXCollectionItemClass*> named;
    AWriter.WriteInteger(Count());
    for (const TXCollectionItem* item : FItems) {
        const TXCollectionItemClass* itemClass = &item->ItemClass();
        // Items of classes A, B, A are stored as 3, "A", payload, "B", payload, 0, payload: the
        // third item finds A at position 0 of the names already written.
        const auto it = std::find(named.begin(), named.end(), itemClass);
        if (it == named.end()) {
            AWriter.WriteString(itemClass->Name);
            named.push_back(itemClass);
        } else {
            AWriter.WriteInteger(static_cast<int32_t>(it - named.begin()));
        }
        item->WriteItemData(AWriter);
    }
}

void TXCollection::ReadItems(TValueReader& AReader) {
    Clear();
    try {
        std::vector<const TXCollectionItemClass*> named;
        const int32_t count = AReader.ReadInteger();
        // With 10 bytes left after the count, 5 items are accepted and 6 refused. Dividing the
        // remainder, not multiplying the count, rules out overflow.
        if (count < 0 || static_cast<size_t>(count) > AReader.Remaining() / kMinimumItemBytes)
            throw EReadError(Format("Item count %d out of range: %zu bytes of item data follow", count,
                                    AReader.Remaining()));
        for (int32_t n = 0; n < count; ++n) {
            const TXCollectionItemClass* itemClass;
            // Looks at the tag without consuming the value: a string introduces a class by name,
            // anything else is read as an index into the names met so far.
            const TValueType tag = AReader.NextValue();
            if (tag == TValueType::vaString || tag == TValueType::vaLString) {
                const std::string name = AReader.ReadString();
                itemClass = FindItemClass(name);
                if (!itemClass) {
                    const std::string text =
                        "Class " + name + " unknown. Add the relevant unit to your \"uses\".";
                    AssertionFailed(text.c_str(), __FILE__, __LINE__);
                }
                // Names are numbered by first appearance, just as WriteItems numbers them, so the
                // stored indexes match.
                named.push_back(itemClass);
            } else {
                const int32_t index = AReader.ReadInteger();
                if (index < 0 || static_cast<size_t>(index) >= named.size())
                    throw EListError(Format("Indice de liste hors limites (%d)", index));
                itemClass = named[static_cast<size_t>(index)];
            }
            // The item is in FItems before its payload is read, so if ReadItemData throws, the
            // Clear below frees it too.
            TXCollectionItem* item = itemClass->Create(this);
            item->ReadItemData(AReader);
        }
    } catch (...) {
        // A half-read collection would hold items whose payloads were never read: drop them all.
        Clear();
        throw;
    }
}

void TXCollection::FinishLoading() {
    // Index-based: an item's FinishLoading may not add or remove items, but must not crash if it does.
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FinishLoading();
}

std::string TXCollection::NamePath() const {
    if (const auto* component = dynamic_cast<const TComponent*>(FOwner))
        if (!component->Name().empty())
            return component->Name() + ".XCollection";
    return ClassName();
}

} // namespace vorlgl
