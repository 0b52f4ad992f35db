/*
 * Checks the reference counting of engine objects and their creation by registered name. A small
 * counted class adds to a global counter in its destructor, which lets the tests see exactly when
 * the last smart pointer lets go. The factory tests create objects by name and check that unknown
 * names give null and that the first registration of a name wins.
 */
#include <gtest/gtest.h>

#include "core/Core_Object.h"

namespace {

// Shared by the tests, so each one that reads it sets it to 0 first.
int g_destroyed = 0;

class Counted : public Core::Object {
    CORE_OBJECT_NAME(Counted, "Test::Counted")
public:
    ~Counted() override { ++g_destroyed; }
    // Copies the value through the copy constructor; the reference count is not carried over.
    Core::Object* Clone() const override { return CORE_NEW Counted(*this); }
    int value = 0;
};

Core::Object* CreateFirst() { return CORE_NEW Counted(); }
// Returns null so that the result shows which of the two registrations was used.
Core::Object* CreateSecond() { return nullptr; }

} // namespace

CORE_REGISTER_CLASS(Counted)

TEST(ObjectModel, SmartPointerCountsAndDestroysOnLastRelease)
{
    g_destroyed = 0;
    {
        Core::SmartPtr<Counted> a(CORE_NEW Counted());
        EXPECT_EQ(a->GetRefCount(), 1);
        Core::SmartPtr<Counted> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        Core::SmartPtr<Counted>& self = a;
        a = self; // self-assignment
        EXPECT_EQ(a->GetRefCount(), 2);
        // Both pointers already hold the object, so the count must come out unchanged at 2.
        b = a; // same object through another pointer
        EXPECT_EQ(a->GetRefCount(), 2);
        Core::SmartPtr<Core::Object> base(a);
        EXPECT_EQ(a->GetRefCount(), 3);
        b = nullptr;
        base = nullptr;
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST(ObjectModel, ReassignmentReleasesOldAfterTakingNew)
{
    g_destroyed = 0;
    Core::SmartPtr<Counted> a(CORE_NEW Counted());
    Core::SmartPtr<Counted> b(CORE_NEW Counted());
    a = b;
    // The old object of a had no other owner and is destroyed, while the object of b now has two.
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_TRUE(static_cast<bool>(a));
    Core::SmartPtr<Counted> empty;
    EXPECT_FALSE(static_cast<bool>(empty));
}

TEST(ObjectModel, CopyStartsWithNoReferences)
{
    Core::SmartPtr<Counted> a(CORE_NEW Counted());
    Core::SmartPtr<Counted> b = a;
    a->value = 7;
    Core::SmartPtr<Core::Object> copy(a->Clone());
    // The original has two owners, but the copy counts only the smart pointer that holds it.
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(static_cast<Counted*>(copy.Get())->value, 7);
    EXPECT_STREQ(copy->GetClassName(), "Test::Counted");
    EXPECT_EQ(copy->GetSize(), sizeof(Counted));
}

TEST(ObjectModel, BaseObjectClonesAFreshObject)
{
    Core::SmartPtr<Core::Object> o(CORE_NEW Core::Object());
    Core::SmartPtr<Core::Object> c(o->Clone());
    EXPECT_NE(o.Get(), c.Get());
    EXPECT_STREQ(c->GetClassName(), "Object");
}

TEST(ClassFactory, CreatesRegisteredNamesOnly)
{
    Core::SmartPtr<Core::Object> o(Core::ClassFactory::CreateObject("Test::Counted"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetRefCount(), 1);
    // The base class reports this name for itself but cannot be created by it.
    EXPECT_EQ(Core::ClassFactory::CreateObject("Object"), nullptr);
    EXPECT_EQ(Core::ClassFactory::CreateObject("Test::Nothing"), nullptr);
    EXPECT_EQ(Core::ClassFactory::CreateObject(nullptr), nullptr);
}

TEST(ClassFactory, SecondRegistrationKeepsTheFirst)
{
    static Core::ClassRegistrar first("Test::Twice", &CreateFirst);
    static Core::ClassRegistrar second("Test::Twice", &CreateSecond);
    Core::SmartPtr<Core::Object> o(Core::ClassFactory::CreateObject("Test::Twice"));
    // Only CreateFirst returns an object, so a non-null result proves that the second registration
    // was ignored.
    EXPECT_TRUE(o);
}
