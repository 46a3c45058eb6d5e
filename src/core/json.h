#pragma once
// One JSON type for everything that crosses to the interface: member order is part of
// several answers (error records, rows in column order), so it is always the ordered form.
#include <nlohmann/json.hpp>

namespace quenlow {
using Json = nlohmann::ordered_json;
}
