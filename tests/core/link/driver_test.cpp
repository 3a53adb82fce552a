/*
 * Checks the driver layer: the operations of a plain Mox_Driver, the peer pointer that links one
 * driver to another, and the identities of Mox_Archive and Mox_Log. OpenDriver and OpenArchive
 * expose protected members so that copies can be compared field by field. Registering through
 * cmd(3) with a Mox_Land shows whether a copy also took the parent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "Mox_Archive.h"
#include "Mox_Driver.h"
#include "Mox_Land.h"
#include "Mox_Log.h"

namespace {

class OpenDriver : public Mox_Driver {
public:
    using Mox_Driver::Mox_Driver;
    Mox_Driver* Peer() const { return m_pPeer; }
    void SetState(long state) { m_lState = state; }
    long GetState() const { return m_lState; }
};

class OpenArchive : public Mox_Archive {
public:
    using Mox_Archive::Mox_Archive;
    Mox_Driver* Peer() const { return m_pPeer; }
    long State() const { return m_lState; }
    long Value() const { return m_lValue; }
    const BYTE* Data() const { return m_abData; }
    void Fill(long value, BYTE byte, long state) {
        m_lValue = value;
        std::fill(std::begin(m_abData), std::end(m_abData), byte);
        m_lState = state;
    }
};

TEST(MoxDriver, IdentityAndBaseOperations) {
    Mox_Land registry;
    OpenDriver driver(&registry);
    EXPECT_STREQ(driver.GetName(), "Driver");
    EXPECT_STREQ(driver.GetVersion(), "4.0.1.2-0");
    EXPECT_EQ(driver.GetKind(), 4);
    EXPECT_EQ(driver.Peer(), nullptr);
    EXPECT_EQ(driver.GetState(), 0);

    // A plain driver transfers nothing and answers 0 to all four calls, so a derived class
    // overrides those it supports.
    char buffer[8] = {};
    EXPECT_EQ(driver.Open(), 0);
    EXPECT_EQ(driver.Close(), 0);
    EXPECT_EQ(driver.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(driver.Write("AT\r", 3), 0);
    EXPECT_EQ(driver.cmd(3, nullptr), 1);
    EXPECT_EQ(registry.FindObject("Driver"), &driver);
}

// The return value lets a caller restore the earlier link. Null is a valid argument and unlinks
// the driver.
TEST(MoxDriver, SetCallbackAnswersThePreviousPeer) {
    OpenDriver driver(nullptr), first(nullptr), second(nullptr);
    EXPECT_EQ(driver.SetCallback(&first), nullptr);
    EXPECT_EQ(driver.SetCallback(&second), &first);
    EXPECT_EQ(driver.Peer(), &second);
    EXPECT_EQ(driver.SetCallback(nullptr), &second);
    EXPECT_EQ(driver.Peer(), nullptr);
    EXPECT_EQ(driver.SetCallback(nullptr), nullptr);
}

// The copy is shallow: all three drivers point to one peer, which must outlive any use they make
// of it.
TEST(MoxDriver, CopyTakesThePeerAndTheState) {
    OpenDriver peer(nullptr), original(nullptr);
    original.SetCallback(&peer);
    original.SetState(7);
    OpenDriver copy(original);
    EXPECT_EQ(copy.Peer(), &peer);
    EXPECT_EQ(copy.GetState(), 7);
    OpenDriver assigned(nullptr);
    assigned = original;
    EXPECT_EQ(assigned.Peer(), &peer);
    EXPECT_EQ(assigned.GetState(), 7);
}

TEST(MoxArchive, IdentityAndZeroFields) {
    OpenArchive archive(nullptr);
    EXPECT_STREQ(archive.GetName(), "TIV_Archive");
    EXPECT_STREQ(archive.GetVersion(), "4.0.0.2-0");
    EXPECT_EQ(archive.GetKind(), 8);
    // The kind travels as the value of the returned pointer and must not be dereferenced. The cast
    // needs a long at least as wide as a pointer.
    EXPECT_EQ(reinterpret_cast<long>(archive.Features(8, nullptr)), 8);
    EXPECT_EQ(archive.Value(), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(archive.Data()[i], 0) << i;
    EXPECT_EQ(archive.Write("x", 1), 0);
}

TEST(MoxArchive, CopyAndAssignmentTakeTheDriverPartAndTheFields) {
    Mox_Land registry;
    OpenDriver peer(nullptr);
    OpenArchive original(&registry);
    original.SetCallback(&peer);
    original.Fill(42, 0x5A, 3);

    OpenArchive copy(original);
    OpenArchive assigned(nullptr);
    assigned = original;
    for (OpenArchive* archive : {&copy, &assigned}) {
        EXPECT_EQ(archive->Peer(), &peer);
        EXPECT_EQ(archive->State(), 3);
        EXPECT_EQ(archive->Value(), 42);
        EXPECT_EQ(archive->Data()[15], 0x5A);
        EXPECT_STREQ(archive->GetName(), "TIV_Archive");
        archive->cmd(3, nullptr);
    }
    // The registry itself, copy and assigned make three. assigned began with a null parent, so it
    // could register only through the pointer it took over. Objects with equal names are both
    // accepted.
    EXPECT_EQ(registry.cmd(13, nullptr), 3);
}

// Mox_Log answers with the name, version and kind of Mox_Device, and also gives 0 for code 3
// although it registers.
TEST(MoxLog, KeepsTheDeviceIdentity) {
    Mox_Land registry;
    Mox_Log log(&registry);
    EXPECT_STREQ(log.GetName(), "Device");
    EXPECT_STREQ(log.GetVersion(), "4.0.3.2-0");
    EXPECT_EQ(log.GetKind(), 5);
    EXPECT_EQ(log.cmd(1, nullptr), 1);
    EXPECT_EQ(log.cmd(2, nullptr), 1);
    EXPECT_EQ(log.cmd(3, nullptr), 0);
    EXPECT_EQ(registry.FindObject("Device"), &log);
}

} // namespace
