/*
 * Pins down the ownership rules of an intrusive reference, where the count lives in the object and
 * the smart reference raises and lowers it. Tracked objects add to an external counter as they are
 * destroyed, so a test can tell a missing deletion from an early or double one. The
 * single-threaded tests go through copying, moving, self-assignment and objects that own each
 * other; the last one lets threads race to release a shared object.
 */
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KbxRef.h"

namespace {

// Counts its own destructions so tests can see exactly when it dies.
struct Tracked : KbxObject {
    explicit Tracked(std::atomic<int>* deaths, bool deleteable = true)
        : deaths_(deaths), deleteable_(deleteable) {}
    // The counter is atomic because the last release, and with it this destructor, can happen on
    // another thread.
    ~Tracked() override { ++*deaths_; }
    // The reference consults this when the count reaches zero; false leaves the object alive for
    // its creator to delete.
    bool isDeleteable() const override { return deleteable_; }
    std::atomic<int>* deaths_;
    bool deleteable_;
};

// An object that owns another one.
struct Holder : Tracked {
    using Tracked::Tracked;
    // Released while the holder is being destroyed, before the Tracked base destructor runs. If it
    // was the child's only reference, deleting the holder adds two deaths.
    KbxRef<Tracked> child_;
};

TEST(KbxRefCounting, SharedOwnershipDeletesOnLastRelease) {
    std::atomic<int> deaths{0};
    auto* obj = new Tracked(&deaths);
    // A new object starts at zero, and the first reference brings it to one.
    EXPECT_EQ(obj->numRef(), 0);
    {
        KbxRef<Tracked> a(obj);
        {
            KbxRef<Tracked> b = a;
            EXPECT_EQ(obj->numRef(), 2);
        }
        EXPECT_EQ(obj->numRef(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(KbxRefCounting, SelfAssignmentKeepsLastOwner) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> a = new Tracked(&deaths);
    Tracked* raw = a.get();
    // In each of these three forms the target is also the source. Releasing the old object first
    // would take the count from 1 to 0 and delete what is about to be stored.
    a = a;
    a = raw;
    KbxRef<Tracked>& alias = a;
    a = std::move(alias);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a.get(), raw);
    EXPECT_EQ(raw->numRef(), 1);
}

TEST(KbxRefCounting, AssigningNullDeletesAndClears) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> a = new Tracked(&deaths);
    a = nullptr;
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(a);
}

TEST(KbxRefCounting, NonDeleteableObjectSurvivesAtZero) {
    std::atomic<int> deaths{0};
    auto* obj = new Tracked(&deaths, false);
    {
        KbxRef<Tracked> a = obj;
        // The count goes from 1 to 0 here, back to 1 by hand, and to 0 again when the reference is
        // destroyed. Without the manual step the last release would take it to -1.
        a.decRef();
        EXPECT_EQ(obj->numRef(), 0);
        EXPECT_EQ(a.get(), obj);  // still points at it
        obj->incRef();            // balance the destructor's release
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(obj->numRef(), 0);
    delete obj;
    EXPECT_EQ(deaths, 1);
}

TEST(KbxRefCounting, ExplicitDecRefOnLastDeleteableOwnerDeletes) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> a = new Tracked(&deaths);
    // Unlike with the non-deleteable object, reaching zero here deletes it and clears the
    // reference, so no dangling pointer remains.
    a.decRef();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(a.isNull());
}

TEST(KbxRefCounting, ObjectDecRefNeverDeletes) {
    std::atomic<int> deaths{0};
    Tracked obj(&deaths);
    obj.incRef();
    obj.decRef();
    EXPECT_EQ(obj.numRef(), 0);
    // Calling decRef on the object itself only counts, even below zero. Deletion is the
    // reference's job, which is why an object on the stack can be used here.
    obj.decRef();
    EXPECT_EQ(obj.numRef(), -1);
    EXPECT_EQ(deaths, 0);
    obj.incRef();
}

TEST(KbxRefCounting, CopiedObjectStartsUncounted) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> a = new Tracked(&deaths);
    // The count describes references to one particular object, so neither copy construction nor
    // copy assignment carries it over.
    Tracked copy(*a);
    EXPECT_EQ(copy.numRef(), 0);
    copy = *a;
    EXPECT_EQ(copy.numRef(), 0);
    EXPECT_EQ(a->numRef(), 1);
}

// The new object is owned only through the old one: it must be counted
// before the old one is released.
TEST(KbxRefCounting, ReassignToObjectOwnedByOldOne) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> r = new Holder(&deaths);
    static_cast<Holder*>(r.get())->child_ = new Tracked(&deaths);
    Tracked* child = static_cast<Holder*>(r.get())->child_.get();

    // The child is counted once by child_ and a second time by r; the holder then dies and gives
    // its share back, leaving 1. In the opposite order the child would die together with the
    // holder.
    r = child;  // from a raw pointer
    EXPECT_EQ(deaths, 1);  // only the holder
    ASSERT_EQ(r.get(), child);
    EXPECT_EQ(child->numRef(), 1);

    auto* holder = new Holder(&deaths);
    holder->child_ = new Tracked(&deaths);
    KbxRef<Holder> h = holder;
    KbxRef<Tracked> viaRef = h;  // derived to base
    h = nullptr;
    // The source reference sits inside the object that this assignment destroys, so its pointer
    // has to be taken and counted before the old object is released.
    viaRef = holder->child_;  // from another KbxRef
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(viaRef->numRef(), 1);

    auto* holder2 = new Holder(&deaths);
    holder2->child_ = new Tracked(&deaths);
    KbxRef<Tracked> m = holder2;
    KbxRef<Tracked> tmp = holder2->child_;
    // tmp and child_ both count the child, giving 2. The move passes tmp's share to m, and the
    // dying holder releases the other, leaving 1.
    m = std::move(tmp);  // move from a reference that the old object outlives
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(tmp.isNull());
    EXPECT_EQ(m->numRef(), 1);
}

TEST(KbxRefCounting, MoveTransfersWithoutCounting) {
    std::atomic<int> deaths{0};
    KbxRef<Tracked> a = new Tracked(&deaths);
    KbxRef<Tracked> b(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b->numRef(), 1);
    KbxRef<Tracked> c = new Tracked(&deaths);
    // The object c held before has no other owner and dies here, which is the single death
    // counted.
    c = std::move(b);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(c->numRef(), 1);
    std::vector<KbxRef<Tracked>> v;
    for (int i = 0; i < 100; ++i) v.push_back(c);  // reallocation moves
    // One hundred elements plus c itself; growing the vector must not leave extra counts behind.
    EXPECT_EQ(c->numRef(), 101);
    v.clear();
    EXPECT_EQ(c->numRef(), 1);
    EXPECT_EQ(deaths, 1);
}

TEST(KbxRefThreads, ConcurrentCopiesDeleteExactlyOnce) {
    constexpr int thread_count = 8;
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> deaths{0};
        // One place more than there are workers, because the main thread takes part too.
        std::barrier sync(thread_count + 1);
        std::vector<std::thread> threads;
        {
            KbxRef<Tracked> master = new Tracked(&deaths);
            for (int t = 0; t < thread_count; ++t) {
                // The capture is made on the main thread, so every worker's share is counted
                // before master goes away.
                threads.emplace_back([&sync, copy = master]() mutable {
                    sync.arrive_and_wait();
                    for (int i = 0; i < 2000; ++i) {
                        KbxRef<Tracked> a = copy;
                        KbxRef<Tracked> b;
                        b = a;
                        a = nullptr;
                    }
                    copy = nullptr;  // the last of these deletes the object
                });
            }
        }  // main's reference goes before the threads start releasing
        // Workers are held at the barrier until this point, when only their own captured copies
        // keep the object alive. The final release is therefore always a race between them.
        sync.arrive_and_wait();
        for (auto& t : threads) t.join();
        ASSERT_EQ(deaths, 1) << "round " << round;
    }
}

}  // namespace
