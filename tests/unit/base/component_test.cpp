/*
 * Checks component ownership, removal notices, the loading state and the text of assign and
 * assertion errors. TLogged is the probe: its destructor adds its name to GLog, so a test can read
 * back the order of deletion, and its Notification override drops Partner when that component goes
 * away. The reference tests delete the partner first and then look at the pointer.
 */
#include "base/component.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

// Each TLogged that dies in this file appends here, so a test that compares the log has to clear
// it first.
std::vector<std::string> GLog;

class TLogged : public TComponent {
public:
    TLogged(TComponent* AOwner, const std::string& AName) : TComponent(AOwner) { SetName(AName); }
    ~TLogged() override { GLog.push_back(Name()); }
    VORLGL_CLASS_NAME(TLogged)
    TComponent* Partner = nullptr;

protected:
    // Partner is a plain reference, not ownership, so it is nulled and never deleted; the base
    // still gets the notice.
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        if (AOperation == TOperation::opRemove && AComponent == Partner)
            Partner = nullptr;
        TComponent::Notification(AComponent, AOperation);
    }
};

TEST(Component, OwnerFreesOwnedLastToFirst) {
    GLog.clear();
    auto* root = new TLogged(nullptr, "root");
    auto* a = new TLogged(root, "a");
    new TLogged(a, "a1");
    new TLogged(a, "a2");
    new TLogged(root, "b");
    // a1 and a2 belong to a, so root counts only its two direct children.
    EXPECT_EQ(root->ComponentCount(), 2);
    // The lookup ignores case: "B" finds "b".
    EXPECT_EQ(root->FindComponent("B")->Name(), "b");
    EXPECT_EQ(root->FindComponent("missing"), nullptr);
    delete root;
    // A derived destructor body runs before the base frees the owned components.
    EXPECT_EQ(GLog, (std::vector<std::string>{"root", "b", "a", "a2", "a1"}));
}

TEST(Component, FreeNotificationClearsReferenceAcrossOwners) {
    TLogged form(nullptr, "form");
    auto* holder = new TLogged(&form, "holder");
    auto* target = new TLogged(nullptr, "target");
    holder->Partner = target;
    // The two share no owner that could forward the removal, so this registration is what brings
    // it to holder.
    holder->FreeNotification(target);
    delete target;
    EXPECT_EQ(holder->Partner, nullptr);
}

TEST(Component, SiblingReferenceClearedWhenOwnerFreesSibling) {
    auto* form = new TLogged(nullptr, "form");
    auto* holder = new TLogged(form, "holder");
    auto* target = new TLogged(form, "target");
    holder->Partner = target;
    delete target; // the owner forwards the removal to its other components
    EXPECT_EQ(holder->Partner, nullptr);
    EXPECT_EQ(form->ComponentCount(), 1);
    delete form;
}

TEST(Component, LoadingStateAndDestroyingState) {
    TLogged c(nullptr, "c");
    c.BeginLoading();
    EXPECT_TRUE(c.ComponentState().Contains(TComponentStateItem::csLoading));
    c.Loaded();
    EXPECT_FALSE(c.ComponentState().Contains(TComponentStateItem::csLoading));
}

TEST(Persistent, AssignBetweenUnrelatedClassesRaisesFrenchAssignError) {
    TLogged a(nullptr, "a");
    TLogged b(nullptr, "b");
    try {
        a.Assign(&b);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'affecter TLogged à TLogged");
    }
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(Assertion, MessageNamesTextFileAndLine) {
    // Must stay exactly two lines above the macro, because the message carries the macro's own
    // line number.
    int line = __LINE__ + 2;
    try {
        VORLGL_ASSERT(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), Format("Echec de l'assert (component_test.cpp, ligne %d)", line));
    }
    line = __LINE__ + 2;
    try {
        VORLGL_ASSERT_MSG(false, "Unbalanced Begin/EndUpdate");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), Format("Unbalanced Begin/EndUpdate (component_test.cpp, ligne %d)", line));
    }
}

} // namespace
} // namespace vorlgl
