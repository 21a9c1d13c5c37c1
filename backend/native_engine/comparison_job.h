#pragma once
// Comparison jobs: the worker procedure that runs the comparison of a job
// admitted by the state, keeps its record and emits the job-status events.
#include <string_view>

#include "base/json.h"
#include "base/platform.h"
#include "comparison_pipeline.h"
#include "native_engine_state.h"

namespace velmaris {

inline constexpr std::string_view kJobStatusEvent = "native-engine://job-status";

// The worker procedure, start to end. Never throws: a failure of any kind
// ends the job as failed.
void runComparisonJob(NativeEngineState& state, EventSink& events, const JobRequest& request,
                      const ComparisonHooks& hooks = {}) noexcept;

std::string_view jobPhaseName(JobPhase phase);
Json jobStatusObject(std::string_view jobId, const JobRecord& job);

}  // namespace velmaris
