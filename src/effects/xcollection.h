#pragma once
// Collections whose items may be of different classes, with a compact stored form of their own: every
// item class is registered by name, so that a collection written as tagged values reads back into
// items of the same classes.

#include "base/component.h"

#include <string>
#include <vector>

namespace vorlgl {

class TValueReader;
class TValueWriter;
class TXCollection;
class TXCollectionItem;

/// Class reference of an item class: its name, its base class, its per-class values and its
/// constructor. One constant record per class, returned by the class's StaticItemClass().
struct TXCollectionItemClass {
    const char* Name;                    ///< the class name, as the class's ClassName() reports it
    const TXCollectionItemClass* Parent; ///< the base item class; null for TXCollectionItem
    const char* DefaultItemName;         ///< the Name a new item gets
    const char* Description;             ///< the longer label; null stands for DefaultItemName
    const char* CategoryText;            ///< grouping label of design tools
    bool IsSingleton;                    ///< forbids a second item of this class in one collection
    TXCollectionItem* (*Create)(TXCollection* AOwner); ///< a new item appended to AOwner (may be null)

    /// True when this class is AClass or derives from it.
    bool InheritsFrom(const TXCollectionItemClass& AClass) const;
    /// The longer label: Description, or DefaultItemName when the class gives none.
    std::string ItemDescription() const;
};

/// Constructor function of item class T for TXCollectionItemClass::Create.
template <typename T>
TXCollectionItem* CreateXCollectionItem(TXCollection* AOwner) {
    return new T(AOwner);
}

/// An item of a TXCollection; the collection owns and frees it.
class TXCollectionItem : public TPersistent {
public:
    /// Appends the new item to AOwner (may be null), which then owns it; Name := the default name.
    explicit TXCollectionItem(TXCollection* AOwner) : TXCollectionItem(AOwner, StaticItemClass()) {}
    /// Leaves the owner's list.
    ~TXCollectionItem() override;
    VORLGL_CLASS_NAME(TXCollectionItem)
    /// The class reference of TXCollectionItem.
    static const TXCollectionItemClass& StaticItemClass();
    /// The class reference of this item's own class.
    const TXCollectionItemClass& ItemClass() const { return *FItemClass; }

    /// From another item: copies Name; anything else raises the assignment error.
    void Assign(TPersistent* ASource) override;
    const std::string& Name() const { return FName; }
    /// Stores the name; names need not be unique.
    virtual void SetItemName(const std::string& AValue) { FName = AValue; }
    /// Writes the payload: archive version 0, then Name.
    virtual void WriteItemData(TValueWriter& AWriter) const;
    /// Reads the payload written by WriteItemData; a version other than 0 is an assertion failure.
    virtual void ReadItemData(TValueReader& AReader);
    /// Runs once after the whole scene description has been read; nothing here.
    virtual void FinishLoading() {}

    /// The collection holding the item, or null.
    TXCollection* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override;
    /// Position in the owner's list, or -1 without owner.
    int Index() const;
    /// Diagnostic path: the owner's name path followed by "[index]".
    std::string NamePath() const;

protected:
    /// Derived classes pass their own class reference, which sets the default name.
    TXCollectionItem(TXCollection* AOwner, const TXCollectionItemClass& AClass);
    /// Reads an archive version and fails the assertion when it is not 0.
    static void ReadArchiveVersion(TValueReader& AReader);

private:
    friend class TXCollection;

    TXCollection* FOwner;
    std::string FName;
    const TXCollectionItemClass* FItemClass;
};

/// Ordered list of owned items of mixed classes, stored as tagged values.
class TXCollection : public TPersistent {
public:
    /// AOwner (not owned, may be null) is the object whose property the collection is.
    explicit TXCollection(TPersistent* AOwner) : FOwner(AOwner) {}
    /// Frees every item.
    ~TXCollection() override;
    VORLGL_CLASS_NAME(TXCollection)

    /// Null clears; a collection of exactly this class is copied item by item (same classes, each
    /// item assigned from its source); anything else raises the assignment error.
    void Assign(TPersistent* ASource) override;
    /// The item class the collection is meant for.
    virtual const TXCollectionItemClass& BaseItemClass() const { return TXCollectionItem::StaticItemClass(); }
    /// Whether an item of AClass may be added; only singleton classes are refused here.
    virtual bool AcceptsItemClass(const TXCollectionItemClass& AClass) const;

    /// Frees every item.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    /// Item AIndex (EListError "Indice de liste hors limites (%d)" outside 0..Count-1).
    TXCollectionItem* Item(int AIndex) const;
    /// Position of AItem, or -1.
    int IndexOf(const TXCollectionItem* AItem) const;

    /// Writes the count, then per item its class (the name the first time, later the index among
    /// the names already written) and its payload.
    void WriteItems(TValueWriter& AWriter) const;
    /// Replaces the items with those read from AReader. Any failure (a value of the wrong kind, a
    /// truncated payload, a bad count, an unknown class or class index) raises an exception and
    /// leaves the collection empty.
    void ReadItems(TValueReader& AReader);
    /// Calls FinishLoading of every item in order.
    virtual void FinishLoading();

    /// The object whose property the collection is; may be null.
    TPersistent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }
    /// Diagnostic path: the owner's name followed by ".XCollection", or the class name.
    std::string NamePath() const;

private:
    friend class TXCollectionItem;

    TPersistent* FOwner;
    std::vector<TXCollectionItem*> FItems;
};

/// Adds AClass to the process-wide item-class registry unless it is listed already.
void RegisterItemClass(const TXCollectionItemClass& AClass);
/// The registered class whose name equals AName exactly, or null.
const TXCollectionItemClass* FindItemClass(const std::string& AName);

} // namespace vorlgl
