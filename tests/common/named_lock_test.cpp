// The named lock on its own, with names of this test's own so that nothing
// else in the wineserver shares them: a lock it created, one that existed,
// one held elsewhere, one abandoned and a name taken by another object.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/debugger_output.h"
#include "common/named_lock.h"
#include "named_mutex_holder.h"
#include "unique_resource.h"

using xodvnt::LockHold;
using xodvnt::NamedLock;
using xodvnt::NamedLockReports;
using xodvnt::UniqueHandle;
using xotest::AbandonedNamedMutex;
using xotest::NamedMutexFree;
using xotest::NamedMutexHolder;

namespace {

constexpr char kCreateLine[] = "##### test lock: not created #####\n";
constexpr char kWaitLine[] = "##### test lock: not obtained #####\n";

std::mutex g_mutex;
std::vector<std::string> g_events;  // debugger lines and hook calls, in order

void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(event);
}
void CaptureDebugLine(const char* line) { Record(line); }
void CreateFailed(DWORD lastError) { Record("create failed " + std::to_string(lastError)); }
void WaitFailed(DWORD waitResult) { Record("wait failed " + std::to_string(waitResult)); }

// A name per process and test: parallel runs of this program never meet.
std::string TestName(const char* what) {
    return "__=XoNamedLockTest" + std::to_string(::GetCurrentProcessId()) + what + "_Mutex_NAME=_";
}

class NamedLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        xodvnt::SetDebuggerSink(CaptureDebugLine);
    }
    void TearDown() override { xodvnt::SetDebuggerSink(nullptr); }

    static NamedLock Lock(const std::string& name, DWORD timeoutMs) {
        return NamedLock(name.c_str(), timeoutMs,
                         NamedLockReports{kCreateLine, kWaitLine, CreateFailed, WaitFailed});
    }
};

}  // namespace

// Held exactly while the hold lives, and free for others after it, whether
// the acquisition made the mutex or found it (free) already made. Another
// handle keeps the object alive across the release, opened after the
// acquisition when that made it: a mutex made owned and then waited for as
// well would stay owned after one release.
TEST_F(NamedLockTest, HeldUntilReleasedWhetherCreatedOrFound) {
    struct Case {
        const char* label;
        bool existsBefore;  // the other handle is opened before the acquisition
    };
    for (const Case c : {Case{"created here", false}, Case{"found free", true}}) {
        SCOPED_TRACE(c.label);
        const std::string name = TestName(c.existsBefore ? "Found" : "Created");
        UniqueHandle other;
        if (c.existsBefore) other.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
        LockHold hold = Lock(name, 1000).Acquire();
        ASSERT_TRUE(hold);
        if (!c.existsBefore) {
            other.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
            EXPECT_EQ(::GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
        }
        EXPECT_FALSE(NamedMutexFree(name.c_str()));
        hold.Release();
        EXPECT_FALSE(hold);
        EXPECT_TRUE(NamedMutexFree(name.c_str()));
        EXPECT_TRUE(g_events.empty());
    }
}

// Held by another thread: the wait takes the lock's limit, the debugger line
// comes first, the hook gets the wait's result (WAIT_TIMEOUT), and no handle
// is kept.
TEST_F(NamedLockTest, HeldElsewhereTimesOutWithItsLines) {
    const std::string name = TestName("Held");
    NamedMutexHolder holder(name.c_str());
    const auto start = std::chrono::steady_clock::now();
    const LockHold hold = Lock(name, 200).Acquire();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(hold);
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(g_events, (std::vector<std::string>{kWaitLine, "wait failed 258"}));
}

// A mutex whose owner ended while holding it is still the lock: held, and
// free again after the release.
TEST_F(NamedLockTest, AbandonedMutexCountsAsHeld) {
    const std::string name = TestName("Abandoned");
    const AbandonedNamedMutex abandoned(name.c_str());
    {
        const LockHold hold = Lock(name, 1000).Acquire();
        EXPECT_TRUE(hold);
        EXPECT_FALSE(NamedMutexFree(name.c_str()));
    }
    EXPECT_TRUE(NamedMutexFree(name.c_str()));
    EXPECT_TRUE(g_events.empty());
}

// The name belongs to an event: no mutex can be made or opened under it.
TEST_F(NamedLockTest, NameTakenByAnotherObjectFailsToCreate) {
    const std::string name = TestName("Squatted");
    const UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(squatter);
    const LockHold hold = Lock(name, 1000).Acquire();
    EXPECT_FALSE(hold);
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            kCreateLine, "create failed " + std::to_string(ERROR_INVALID_HANDLE)}));
}

// The limit can be shortened for later acquisitions, and 0 restores the one
// the lock was made with: the seam behind the UDP server and resolver locks'
// test limits. Shortened, a lock held elsewhere gives up at the new limit.
TEST_F(NamedLockTest, ShortenedLimitHoldsUntilRestored) {
    const std::string name = TestName("Shortened");
    NamedLock lock(name.c_str(), 60000,
                   NamedLockReports{kCreateLine, kWaitLine, CreateFailed, WaitFailed});
    EXPECT_EQ(lock.SetTimeoutForTesting(200), 60000u);
    {
        NamedMutexHolder holder(name.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(lock.Acquire());
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(190));
        EXPECT_LT(waited, std::chrono::seconds(3));
    }
    EXPECT_EQ(g_events, (std::vector<std::string>{kWaitLine, "wait failed 258"}));
    EXPECT_EQ(lock.SetTimeoutForTesting(0), 200u);
    EXPECT_EQ(lock.SetTimeoutForTesting(0), 60000u);
    EXPECT_TRUE(lock.Acquire());
}
