#pragma once
// The proportional memory (PSS) of a process and every process below it, read from /proc.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quenlow::bench {

struct Proc {
  pid_t pid;
  std::string name;
  long pss_kb;
};

inline std::string read_first_line(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// The process's parent, from the field after the parenthesised name of /proc/PID/stat.
inline pid_t parent_of(pid_t pid) {
  std::string stat = read_first_line("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  char state;
  pid_t ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

inline long pss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}

// `root` and every process below it, root first.
inline std::vector<Proc> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string n = e.path().filename();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(n);
    parents[pid] = parent_of(pid);
  }
  std::vector<pid_t> order{root};
  for (size_t i = 0; i < order.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == order[i]) order.push_back(pid);
  std::vector<Proc> out;
  for (pid_t pid : order)
    out.push_back({pid, read_first_line("/proc/" + std::to_string(pid) + "/comm"), pss_kb(pid)});
  return out;
}

}  // namespace quenlow::bench
