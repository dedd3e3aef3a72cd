// The service's receivers for the engines' reports: the connection engine's (identity,
// connected, disconnected) and the jobs' events, each raised on the event lists of the
// ServiceState the report names as its target.
#pragma once

#include "core/job_events.h"
#include "link/link_events.h"

namespace Corvane::Lumera {

const LinkEventHooks& ServiceLinkHooks();
const JobEventHooks& ServiceJobHooks();

}  // namespace Corvane::Lumera
