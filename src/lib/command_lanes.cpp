#include "command_lanes.h"

namespace quorvalent {

CommandLanes::CommandLanes() {
    // A command line may run for minutes; keep room so one slow call never
    // holds up the others.
    workers_.setMaxThreadCount(64);
    workers_.setExpiryTimeout(30'000);
    installations_.setMaxThreadCount(1);
    secrets_.setMaxThreadCount(1);
}

CommandLanes& CommandLanes::instance() {
    static CommandLanes lanes;
    return lanes;
}

void CommandLanes::run(CommandLane lane, std::function<void()> task) {
    QThreadPool& pool = lane == CommandLane::Installation ? installations_
                        : lane == CommandLane::Secret     ? secrets_
                                                          : workers_;
    pool.start(std::move(task));
}

}  // namespace quorvalent
