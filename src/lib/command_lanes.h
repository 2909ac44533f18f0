#pragma once

#include "native_command.h"

#include <QThreadPool>

namespace quorvalent {

// The threads commands run on. The installation and secret lanes each run one
// call at a time in arrival order; worker calls run side by side.
class CommandLanes {
public:
    CommandLanes();
    static CommandLanes& instance();

    void run(CommandLane lane, std::function<void()> task);

private:
    QThreadPool workers_;
    QThreadPool installations_;
    QThreadPool secrets_;
};

}  // namespace quorvalent
