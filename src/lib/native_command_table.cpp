#include "native_command.h"

namespace quorvalent {

const std::vector<NativeCommand>& native_commands() {
    static const std::vector<NativeCommand> commands{};
    return commands;
}

}  // namespace quorvalent
