#pragma once

#include <string>

namespace quorvalent {

// The only addresses handed to the operating system's default handler: http,
// https, mailto and tel. Everything else (file:, javascript:, custom schemes)
// could start programs or open local files.
bool opener_allows(const std::string& url);

}  // namespace quorvalent
