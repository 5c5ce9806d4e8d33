/*
 * Checks how service instances are made on demand, replaced and released, and how a lock behaves
 * before, during and after its initialised life. Alpha, Beta and Gamma each append a letter to one
 * shared log when destroyed, so the tests read the order and number of releases from that log. The
 * fixture shuts services down before it clears the log, because instances left over from earlier
 * would otherwise write into the new test's record. The lock tests need neither the fixture nor
 * the log.
 */
#include "ormund/core/CCriticalSection.h"
#include "ormund/core/CService.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

using Ormund::CCriticalSection;
using Ormund::CCriticalSectionGuard;
using Ormund::CServiceT;
using Ormund::ShutDownServices;

std::vector<std::string>& Released() {
  static std::vector<std::string> released;
  return released;
}

struct Alpha {
  virtual ~Alpha() { Released().push_back("A"); }
};
struct Beta {
  virtual ~Beta() { Released().push_back("B"); }
};
struct Gamma {
  virtual ~Gamma() { Released().push_back("C"); }
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutDownServices();
    Released().clear();
  }
  void TearDown() override { ShutDownServices(); }
};

TEST_F(ServiceTest, ReleasedNewestFirstAndOnlyWhenMade) {
  CServiceT<Alpha> a;
  // Gamma would log a C, so its absence from the log below shows that declaring a service makes no
  // instance.
  CServiceT<Gamma> neverMade;
  CServiceT<Beta> b;
  ASSERT_NE(a.GetInstance(true), nullptr);
  ASSERT_NE(b.GetInstance(true), nullptr);
  EXPECT_EQ(neverMade.GetInstance(false), nullptr);

  ShutDownServices();
  EXPECT_EQ(Released(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(a.GetInstance(false), nullptr);
  EXPECT_EQ(b.GetInstance(false), nullptr);

  ShutDownServices();  // nothing left to visit
  EXPECT_EQ(Released().size(), 2u);
}

TEST_F(ServiceTest, GetInstanceCreatesOnlyWhenAskedAndOnce) {
  CServiceT<Alpha> a;
  EXPECT_EQ(a.GetInstance(false), nullptr);
  ShutDownServices();  // the fresh service was not linked
  EXPECT_TRUE(Released().empty());

  Alpha* first = a.GetInstance(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a.GetInstance(true), first);
  EXPECT_EQ(a.GetInstance(false), first);
  ShutDownServices();
  EXPECT_EQ(Released(), (std::vector<std::string>{"A"}));
}

TEST_F(ServiceTest, RecreateReplacesInstanceAndKeepsListPlace) {
  CServiceT<Alpha> a;
  CServiceT<Beta> b;
  a.Recreate();  // no instance: nothing made
  EXPECT_EQ(a.GetInstance(false), nullptr);

  // Alpha is made first and Beta second. The final shutdown must still give B before A, although
  // Alpha's replacement is by then the younger instance.
  a.GetInstance(true);
  b.GetInstance(true);
  // The old instance goes before the new one is made (which may then take
  // its address, so addresses prove nothing).
  Released().clear();
  a.Recreate();
  EXPECT_EQ(Released(), (std::vector<std::string>{"A"}));
  ASSERT_NE(a.GetInstance(false), nullptr);

  Released().clear();
  ShutDownServices();
  EXPECT_EQ(Released(), (std::vector<std::string>{"B", "A"}));
}

struct Failing {};

// Makes the creation step itself fail, so the test can see what state GetInstance leaves behind
// when no instance was produced.
class FailingService : public CServiceT<Failing> {
 public:
  Failing* CreateInstance() override { throw std::runtime_error("no"); }
};

TEST_F(ServiceTest, FailedCreationLeavesServiceAbsentAndUnlinked) {
  FailingService f;
  CServiceT<Alpha> a;
  EXPECT_THROW(f.GetInstance(true), std::runtime_error);
  EXPECT_EQ(f.GetInstance(false), nullptr);
  // A working service made after the failure shows that the list is still usable: shutdown visits
  // Alpha and logs a single A.
  a.GetInstance(true);
  ShutDownServices();
  EXPECT_EQ(Released(), (std::vector<std::string>{"A"}));
}

TEST_F(ServiceTest, ServiceAskedAfterShutDownDeletesItsInstanceItself) {
  {
    CServiceT<Alpha> a;
    a.GetInstance(true);
    ShutDownServices();
    a.GetInstance(true);  // joins the list again
    EXPECT_EQ(Released().size(), 1u);
  }
  // The service object's destructor deleted the second instance and left the list.
  EXPECT_EQ(Released().size(), 2u);
  // If the destroyed service were still linked, this call would visit a dead object.
  ShutDownServices();
  EXPECT_EQ(Released().size(), 2u);
}

TEST(CriticalSection, InertBeforeInitializeAndAfterDelete) {
  CCriticalSection lock;
  lock.Enter();  // returns at once
  lock.Leave();
  EXPECT_FALSE(lock.IsInitialized());
  lock.Initialize();
  EXPECT_TRUE(lock.IsInitialized());
  lock.Delete();
  lock.Enter();
  lock.Leave();
  EXPECT_FALSE(lock.IsInitialized());
}

TEST(CriticalSection, RecursiveAndExclusiveAcrossThreads) {
  CCriticalSection lock;
  lock.Initialize();
  {
    // The second guard would hang here if the lock did not allow its owner to enter again.
    CCriticalSectionGuard outer(lock);
    CCriticalSectionGuard inner(lock);  // same thread enters again
  }
  // The counter is a plain long, so 2 x 20000 = 40000 is reached reliably only if the guard keeps
  // the other thread out.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CCriticalSectionGuard guard(&lock);
      ++counter;
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(counter, 40000);
  CCriticalSectionGuard none(nullptr);  // a null lock does nothing
  lock.Delete();
}

}  // namespace service_test
