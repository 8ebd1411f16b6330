#include "bench/device/audio_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench {
namespace {

using namespace std::chrono_literals;
using test::EngineTest;

// A pass that can be held open by the test: each pass waits until the test lets it finish.
class HeldPasses {
  public:
    void operator()() {
        std::unique_lock lock(mutex_);
        ++started_;
        inPass_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_ > finished_ || open_; });
        ++finished_;
        inPass_ = false;
        changed_.notify_all();
    }
    // Lets the pass in progress (or the next one) finish.
    void ReleaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // No pass waits any more.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (without a time limit that matters) until `count` passes have started.
    bool WaitForStarted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return started_ >= count; });
    }
    int Started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool InPass() const {
        std::lock_guard lock(mutex_);
        return inPass_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int finished_ = 0;
    int released_ = 0;
    bool inPass_ = false;
    bool open_ = false;
};

using AudioThreadTest = EngineTest;

TEST_F(AudioThreadTest, APauseTakesEffectOnlyBetweenTwoPasses) {
    HeldPasses passes;
    AudioThread thread([&passes] { passes(); }, 1ms);
    ASSERT_TRUE(thread.Start());
    thread.SetEnabled(true);
    ASSERT_TRUE(passes.WaitForStarted(1));  // the first pass is now held open

    std::atomic<bool> suspendReturned{false};
    std::atomic<bool> inPassWhenReturned{true};
    int previous = -2;
    std::thread suspender([&] {
        previous = thread.Suspend();
        inPassWhenReturned = passes.InPass();
        suspendReturned = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(suspendReturned.load());  // never while the thread is inside a pass
    passes.ReleaseOne();
    suspender.join();
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(inPassWhenReturned.load());

    // Paused: no pass starts, however long the pause lasts.
    passes.Open();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passes.Started(), 1);

    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_TRUE(passes.WaitForStarted(3));
    thread.Terminate();
}

TEST_F(AudioThreadTest, SuspendAndResumeReportThePreviousCount) {
    AudioThread thread([] {}, 1ms);
    EXPECT_EQ(thread.Suspend(), -1);  // no thread yet
    EXPECT_EQ(thread.Resume(), -1);
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Suspend(), 0);
    EXPECT_EQ(thread.Suspend(), 1);
    EXPECT_EQ(thread.Resume(), 2);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_EQ(thread.Resume(), 0);  // not paused: nothing to undo
    EXPECT_EQ(thread.Suspend(), 0);
    thread.Terminate();  // ends a paused thread too
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(thread.Suspend(), -1);
    EXPECT_EQ(thread.Resume(), -1);
}

TEST_F(AudioThreadTest, StartAndTerminateAreLoggedAndTheThreadRunsAtHighestPriority) {
    {
        AudioThread thread([] {}, 1ms);
        ASSERT_TRUE(thread.Start());
        thread.SetEnabled(true);
        thread.Terminate();
        EXPECT_FALSE(thread.enabled());
        thread.Terminate();  // once ended, nothing more happens
    }
    EXPECT_EQ(Log(), "Create Audio thread..Ok\r\nTerminate AudioThread\r\n");
    EXPECT_EQ(services_.Events(), std::vector<std::string>{"Other thread Highest"});
}

TEST_F(AudioThreadTest, DisabledThreadRunsNoPass) {
    HeldPasses passes;
    passes.Open();
    AudioThread thread([&passes] { passes(); }, 1ms);
    ASSERT_TRUE(thread.Start());
    // A pause is acknowledged at the top of the loop, after the first wait at the latest.
    EXPECT_EQ(thread.Suspend(), 0);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_EQ(thread.Suspend(), 0);
    EXPECT_EQ(passes.Started(), 0);
    thread.SetEnabled(true);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_TRUE(passes.WaitForStarted(1));
}

}  // namespace
}  // namespace kalvona::bench
