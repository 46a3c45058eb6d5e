#pragma once
// The SQL bridge ("plugin:sql|load/execute/select/close"): the pages' own SQL on the active
// workspace's database. One connection per page (window label) and database; the page's
// values are always bound as parameters, never put into the SQL text.
#include "host/host.h"

namespace quenlow::services {

void register_sql(Host& host);

}  // namespace quenlow::services
