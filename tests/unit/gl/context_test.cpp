/*
 * Exercises context activation, sharing and closing, and the lifetime of the GL object handles
 * that belong to a context. Two logs carry the evidence: Gl records the GL calls, while Log
 * records the make-current, release and delete steps of the contexts, each prefixed with the
 * context's name. A test usually sets up its state, clears the logs, performs one operation and
 * compares the exact sequence. Activations must be balanced by the end of each test, since the
 * fixture checks that no context is left current.
 */
#include "base/exceptions.h"
#include "gl/context.h"
#include "gl/context_handles.h"
#include "support/gl_recorder.h"
#include "support/recording_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

using Lines = std::vector<std::string>;

class ContextTest : public ::testing::Test {
protected:
    // With ACreate false the context object exists without a native context, which the misuse test
    // needs. All contexts made here write to the same Log, so the order of steps across contexts
    // can be checked.
    std::unique_ptr<TRecordingContext> Make(const std::string& AName, bool ACreate = true) {
        auto context = std::make_unique<TRecordingContext>(AName, Log);
        if (ACreate)
            context->CreateOnDevice(nullptr);
        return context;
    }
    // Runs after the test body's local contexts and handles are destroyed, so it also covers what
    // their destructors do to the current context.
    void TearDown() override { EXPECT_EQ(CurrentContext(), nullptr) << "a test left a context current"; }
    TGLRecorder Gl;
    Lines Log;
};

// Compares the full message text. An exception that is not an E passes through and fails the test
// in the framework.
template <typename E>
void ExpectThrowWithMessage(const std::function<void()>& AAction, const std::string& AMessage) {
    try {
        AAction();
        ADD_FAILURE() << "no exception, expected \"" << AMessage << "\"";
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), AMessage);
    }
}

} // namespace

TEST_F(ContextTest, NestedActivationMakesCurrentOnceAndReleasesOnce) {
    auto a = Make("A");
    EXPECT_EQ(a->SharingGroup(), (std::vector<TGLContext*>{a.get()}));
    // Drops what creating the context may have logged, so that the comparison below covers the
    // activations alone.
    Log.clear();
    a->ActivateContext();
    a->ActivateContext();
    EXPECT_EQ(CurrentContext(), a.get());
    EXPECT_EQ(a->ActivationDepth(), 2);
    // Takes the depth from 2 to 1, which must not release the context; that happens on the step
    // from 1 to 0.
    a->DeactivateContext();
    EXPECT_TRUE(a->IsActive());
    a->DeactivateContext();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(Log, (Lines{"A:make current", "A:release current"}));
    ExpectThrowWithMessage<EGLContext>([&] { a->DeactivateContext(); }, "Unbalanced context activations");
    EXPECT_EQ(a->ActivationDepth(), 0) << "a refused deactivation changes nothing";
}

TEST_F(ContextTest, MisuseRaisesTheContextMessages) {
    auto a = Make("A", false);
    ExpectThrowWithMessage<EGLContext>([&] { a->ActivateContext(); }, "Context not created");
    ExpectThrowWithMessage<EGLContext>([&] { a->ShareListsWith(a.get()); }, "Context not created");
    a->CreateOnDevice(nullptr);
    EXPECT_EQ(a->AccelerationKind(), TContextAcceleration::accSoftware);
    ExpectThrowWithMessage<EGLContext>([&] { a->CreateOnDevice(nullptr); }, "Context already created");
    // Constructing the context has already registered it with the manager, so a second
    // registration is refused.
    ExpectThrowWithMessage<EGLContext>([&] { GLContextManager()->RegisterContext(a.get()); },
                                       "Invalid context registration");
    // Taken before the reset because just the address is needed afterwards. Destroying the context
    // has removed it from the manager, so unregistering the same address again is refused.
    TRecordingContext* raw = a.get();
    a.reset();
    ExpectThrowWithMessage<EGLContext>([&] { GLContextManager()->UnregisterContext(raw); },
                                       "Invalid context registration");
}

TEST_F(ContextTest, RequestFieldsHaveTheirDefaultsAndRefuseChangesWhileActive) {
    auto a = Make("A");
    EXPECT_EQ(a->ColorBitCount(), 32);
    EXPECT_EQ(a->DepthBitCount(), 0);
    EXPECT_EQ(a->AntiAliasingMode(), TGLAntiAliasing::aaDefault);
    EXPECT_TRUE(a->Flags().Empty());
    // The same setters run twice: each must throw while the context is active, and each must
    // succeed once it is not. The context has its native part in both rounds, so it is the
    // activation that blocks a change, not the creation.
    const std::vector<std::function<void()>> setters = {
        [&] { a->SetColorBitCount(24); },
        [&] { a->SetAlphaBitCount(8); },
        [&] { a->SetDepthBitCount(24); },
        [&] { a->SetStencilBitCount(8); },
        [&] { a->SetAccumBitCount(8); },
        [&] { a->SetAuxBufferCount(1); },
        [&] { a->SetAntiAliasingMode(TGLAntiAliasing::aa4x); },
        [&] { a->SetFlags({TContextFlag::cfDoubleBuffer}); },
    };
    a->ActivateContext();
    for (const auto& setter : setters)
        ExpectThrowWithMessage<EGLContext>(setter, "Cannot alter an active context");
    // A refused setter must leave the field alone: 24 was requested and 0 is still there.
    EXPECT_EQ(a->DepthBitCount(), 0);
    a->DeactivateContext();
    for (const auto& setter : setters)
        setter();
    EXPECT_EQ(a->DepthBitCount(), 24);
}

TEST_F(ContextTest, DeepeningAnActivationWhileAnotherContextIsCurrentIsAnAssertion) {
    auto a = Make("A");
    auto b = Make("B");
    a->ActivateContext();
    b->ActivateContext(); // at depth 0 the native make-current simply replaces A
    EXPECT_EQ(CurrentContext(), b.get());
    // A still counts one activation although B has replaced it. Raising that count would claim
    // that A is current when it is not, hence the assertion.
    EXPECT_THROW(a->ActivateContext(), EAssertionFailed);
    b->DeactivateContext();
    // B's deactivation leaves no context current rather than bringing A back, so A cannot be
    // deactivated the normal way either.
    EXPECT_THROW(a->DeactivateContext(), EAssertionFailed);
    Log.clear();
    a->CloseContext(); // the stale activation does not stand in the way of closing
    EXPECT_EQ(Log, (Lines{"A:make current", "A:release current", "A:delete"}));
}

TEST_F(ContextTest, ManagerCountsContextsAndNativeContextsAndMakesThePlatformClass) {
    TGLContextManager* manager = GLContextManager();
    ASSERT_NE(manager, nullptr);
    // The manager is shared by the whole process, so the counts are compared with these starting
    // values instead of with fixed numbers.
    const int contexts = manager->ContextCount();
    const int natives = manager->NativeCount();
    // Removes the registered classes so that NewContext has nothing to create, and so that the
    // recording class below is the one it picks.
    for (const std::string& name : TGLContextManager::ContextClassNames())
        TGLContextManager::UnregisterContextClass(name);
    EXPECT_EQ(manager->NewContext(), nullptr);
    TGLContextManager::RegisterContextClass("TRecordingContext",
                                            [this] { return new TRecordingContext("N", Log); });
    std::unique_ptr<TGLContext> made(manager->NewContext());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), "TRecordingContext");
    EXPECT_EQ(made->ContextManager(), manager);
    // The object counts as soon as it is constructed, while the native count rises with
    // CreateOnDevice and falls again with CloseContext.
    EXPECT_EQ(manager->ContextCount(), contexts + 1);
    made->CreateOnDevice(nullptr);
    EXPECT_EQ(manager->NativeCount(), natives + 1);
    made->CloseContext();
    EXPECT_EQ(manager->NativeCount(), natives);
    made.reset();
    EXPECT_EQ(manager->ContextCount(), contexts);
    // The registered factory captures this fixture, so it must not stay registered after the test.
    TGLContextManager::UnregisterContextClass("TRecordingContext");
}

TEST_F(ContextTest, HandlesAllocateInTheCurrentContextAndAreDeletedWhenItCloses) {
    TGLListHandle list;
    EXPECT_THROW(list.Allocate(), EAssertionFailed) << "no context is current";
    auto a = Make("A");
    TGLTextureHandle texture;
    a->ActivateContext();
    list.Allocate();
    texture.Allocate();
    EXPECT_THROW(list.Allocate(), EAssertionFailed) << "already holds a name";
    a->DeactivateContext();
    // The handle keeps its name and owner while the context is not current; deactivation does not
    // give up objects.
    EXPECT_NE(list.GLName(), 0u);
    EXPECT_EQ(list.OwnerContext(), a.get());
    EXPECT_EQ(a->AllocatedHandles(), (std::vector<TGLContextHandle*>{&list, &texture}));
    // Copied now because closing resets the handles to 0, and the names are needed for the
    // expected calls.
    const GLuint listName = list.GLName(), textureName = texture.GLName();
    Gl.ClearLog();
    Log.clear();
    a->CloseContext();
    // Last to first, each with its error bracket, in the context activated for the purpose.
    Lines expected{Call("glGetError"),
                   Call("glDeleteTextures", 1, Values{double(textureName)}),
                   Call("glGetError"),
                   Call("glGetError"),
                   Call("glDeleteLists", listName, 1),
                   Call("glGetError")};
    EXPECT_EQ(Gl.Log(), expected);
    EXPECT_EQ(Log, (Lines{"A:make current", "A:release current", "A:delete"}));
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(list.OwnerContext(), nullptr);
    EXPECT_TRUE(a->AllocatedHandles().empty());
    EXPECT_TRUE(a->SharingGroup().empty());
    EXPECT_EQ(a->AccelerationKind(), TContextAcceleration::accUnknown);
    EXPECT_TRUE(Gl.LiveLists().empty());
}

TEST_F(ContextTest, ClosingAContextThatSharesHandsItsObjectsOverAndDeletesNothing) {
    auto a = Make("A");
    auto b = Make("B");
    // Sharing works both ways: B reports the same group as A, in the same order, although the call
    // was made on A alone.
    a->ShareListsWith(b.get());
    EXPECT_EQ(a->SharingGroup(), (std::vector<TGLContext*>{a.get(), b.get()}));
    EXPECT_EQ(b->SharingGroup(), a->SharingGroup());
    TGLListHandle first, second;
    a->ActivateContext();
    first.Allocate();
    second.Allocate();
    a->DeactivateContext();
    Gl.ClearLog();
    a->CloseContext();
    EXPECT_EQ(Gl.Count("glDelete*"), 0);
    EXPECT_EQ(first.OwnerContext(), b.get());
    // The handles are passed on from last to first, so B lists second before first.
    EXPECT_EQ(b->AllocatedHandles(), (std::vector<TGLContextHandle*>{&second, &first}));
    EXPECT_EQ(b->SharingGroup(), (std::vector<TGLContext*>{b.get()}));
    // Released while B, the new owner, is current: deleted at once, without another activation.
    b->ActivateContext();
    // Cleared after the activation, so that a further make-current caused by Release would show up
    // in the log.
    Log.clear();
    first.Release();
    b->DeactivateContext();
    // The first argument is the name, 1 for the first list allocated in this test, and the second
    // is the number of lists to delete.
    EXPECT_EQ(Gl.Log("glDeleteLists"), (Lines{Call("glDeleteLists", 1, 1)}));
    EXPECT_EQ(Log, (Lines{"B:release current"}));
    EXPECT_EQ(b->AllocatedHandles(), (std::vector<TGLContextHandle*>{&second}));
}

TEST_F(ContextTest, ReleasingWithoutACurrentContextBorrowsTheOwnerAndLeavesNoneCurrent) {
    auto a = Make("A");
    auto texture = std::make_unique<TGLTextureHandle>();
    a->ActivateContext();
    texture->Allocate();
    a->DeactivateContext();
    // From here on, the log shows what destroying the handle does by itself: it activates the
    // owner for the deletion and leaves it again.
    Log.clear();
    texture.reset(); // destroying the handle releases its object
    EXPECT_EQ(Log, (Lines{"A:make current", "A:release current"}));
    EXPECT_EQ(Gl.Log("glDeleteTextures"), (Lines{Call("glDeleteTextures", 1, Values{1})}));
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_TRUE(a->AllocatedHandles().empty());
}

TEST_F(ContextTest, ReleaseAndCloseGiveBackAnUnrelatedCurrentContextWithItsDepth) {
    auto a = Make("A");
    auto b = Make("B");
    TGLListHandle list;
    a->ActivateContext();
    list.Allocate();
    a->DeactivateContext();
    b->ActivateContext();
    // Depth 2 makes the test stricter: B has to come back with both activations, yet with one
    // native make-current.
    b->ActivateContext();
    Log.clear();
    list.Release();
    // A and B do not share, so the list can be deleted in A alone. B steps aside for that and is
    // then restored.
    EXPECT_EQ(Log, (Lines{"B:release current", "A:make current", "A:release current", "B:make current"}));
    EXPECT_EQ(CurrentContext(), b.get());
    EXPECT_EQ(b->ActivationDepth(), 2);
    Log.clear();
    a->CloseContext();
    // B returns after A's native context is deleted, so closing one context does not disturb the
    // work going on in another.
    EXPECT_EQ(Log, (Lines{"B:release current", "A:make current", "A:release current", "A:delete",
                          "B:make current"}));
    EXPECT_EQ(b->ActivationDepth(), 2);
    b->DeactivateContext();
    b->DeactivateContext();
}

TEST_F(ContextTest, CloseCompletesAndReportsTheFirstFailure) {
    auto a = Make("A");
    TGLListHandle first, second;
    a->ActivateContext();
    first.Allocate();
    second.Allocate();
    a->DeactivateContext();
    Gl.ClearLog();
    // The queued values answer successive glGetError calls. Handles are deleted from last to
    // first, so both go to the second list: no error before its deletion, GL_INVALID_VALUE after
    // it.
    Gl.PushError(GL_NO_ERROR);      // ClearGLErrors before the second list's deletion
    Gl.PushError(GL_INVALID_VALUE); // CheckGLError after it
    // Adds a later failure in deleting the native context. The exception that reaches the caller
    // is still the EOpenGLError from the list.
    a->FailDelete = true;
    EXPECT_THROW(a->CloseContext(), EOpenGLError);
    EXPECT_FALSE(a->HasContext()) << "the native context is gone all the same";
    // Both lists are deleted even though the first deletion reported an error, so one failure does
    // not cut the cleanup short.
    EXPECT_EQ(Gl.Count("glDeleteLists"), 2);
    EXPECT_EQ(first.GLName(), 0u);
    EXPECT_EQ(second.GLName(), 0u);
    EXPECT_EQ(a->ActivationDepth(), 0);
}

TEST_F(ContextTest, VirtualHandleNamesComeFromItsEvents) {
    auto a = Make("A");
    TGLVirtualHandle handle;
    std::vector<uint32_t> deleted;
    // The name is returned through the reference parameter: the event sets 42, and the handle then
    // reports it as its GL name.
    handle.OnGenerateName = [&](TGLContextHandle* Sender, uint32_t& AName) {
        EXPECT_EQ(Sender, &handle);
        AName = 42;
    };
    handle.OnDeleteName = [&](TGLContextHandle*, uint32_t& AName) { deleted.push_back(AName); };
    a->ActivateContext();
    handle.Allocate();
    EXPECT_EQ(handle.GLName(), 42u);
    handle.Release();
    a->DeactivateContext();
    // The delete event receives the name that the other event supplied, and it is called once for
    // one release.
    EXPECT_EQ(deleted, (std::vector<uint32_t>{42}));
    TGLVirtualHandle empty; // no events: no name, nothing tracked
    a->ActivateContext();
    empty.Allocate();
    a->DeactivateContext();
    EXPECT_EQ(empty.GLName(), 0u);
    EXPECT_EQ(empty.OwnerContext(), nullptr);
}
