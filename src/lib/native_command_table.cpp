#include "native_command.h"
#include "secret_store.h"

namespace quorvalent {

const std::vector<NativeCommand>& native_commands() {
    static const std::vector<NativeCommand> commands{
        secret_store_command(),
    };
    return commands;
}

}  // namespace quorvalent
