#pragma once
// The deep-link service: addresses of the application's own schemes that the system hands
// over become the event "deep-link://new-url" (a JSON array of the address texts), and the
// last of them is the answer of "plugin:deep-link|get_current".
#include <string>
#include <vector>

#include "host/host.h"

namespace quenlow::services {

void register_deep_link(Host& host, std::vector<std::string> schemes);

}  // namespace quenlow::services
