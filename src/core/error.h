#pragma once
// The error value most commands answer: {"code": …, "message": …}, in that order.
#include <string>

#include "core/json.h"

namespace quenlow {

struct ErrorRecord {
  std::string code;
  std::string message;
};

inline Json to_json(const ErrorRecord& e) {
  Json r = Json::object();
  r["code"] = e.code;
  r["message"] = e.message;
  return r;
}

}  // namespace quenlow
