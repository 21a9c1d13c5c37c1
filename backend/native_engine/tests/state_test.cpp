// The engine's tables through the only door they have.
#include <gtest/gtest.h>

#include <stdexcept>

#include "native_engine/comparison_session.h"
#include "native_engine/native_engine_state.h"

namespace velmaris {
namespace {

class State : public ::testing::Test {
 protected:
  JobRequest admit() {
    auto source = state.addSource(SourceRecord{"/tmp/x", "x", 1, std::nullopt});
    EXPECT_TRUE(source);
    auto job = state.admitJob(*source, *source, false);
    EXPECT_TRUE(job);
    return *job;
  }
  NativeEngineState state;
};

TEST_F(State, StartsEmptyAndPoisonsWhenAChangeThrows) {
  EXPECT_TRUE(state.sessionIds()->empty());
  EXPECT_EQ(state.job("job-none").error(), kJobNotFoundMessage);
  const JobRequest job = admit();
  EXPECT_EQ(state.job(job.jobId)->phase, JobPhase::Queued);
  EXPECT_THROW((void)state.changeJob(job.jobId, [](JobRecord&) -> bool { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_TRUE(state.poisoned());
  EXPECT_EQ(state.job(job.jobId).error(), kStateLockMessage);
  EXPECT_EQ(state.sessionIds().error(), kStateLockMessage);
}

TEST_F(State, APublishedSessionEndsItsJobOnce) {
  const auto session = std::make_shared<const ComparisonSession>();
  // A flag set before publishing ends the job cancelled, with nothing kept.
  const JobRequest cancelled = admit();
  cancelled.cancel->store(true);
  auto ended = state.publishSession(cancelled.jobId, session);
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->phase, JobPhase::Cancelled);
  EXPECT_TRUE(state.sessionIds()->empty());

  const JobRequest completed = admit();
  auto published = state.publishSession(completed.jobId, session);
  ASSERT_TRUE(published && *published);
  EXPECT_EQ((*published)->phase, JobPhase::Completed);
  ASSERT_TRUE((*published)->sessionId);
  EXPECT_EQ(*state.findSession(*(*published)->sessionId), session);
  // A finished job, a released one and an unknown one take no second session.
  for (const std::string& job : {cancelled.jobId, completed.jobId, std::string("job-none")}) {
    auto again = state.publishSession(job, session);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << job;
  }
  EXPECT_EQ(state.sessionIds()->size(), 1u);
  // Abandoning the job takes its session with it.
  EXPECT_TRUE(*state.abandonJobStep(completed.jobId));
  EXPECT_EQ(state.findSession(*(*published)->sessionId).error(), kSessionExpiredMessage);
}

}  // namespace
}  // namespace velmaris
