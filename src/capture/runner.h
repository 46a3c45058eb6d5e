#pragma once
// Runs one program with a text on its standard input and a time limit, and hands back what it
// printed. Automation scripts go to quenlow-automation this way; PDF text is read by a child
// program of its own through the same routine.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

namespace quenlow::capture {

struct Program {
  std::string path;               // executable to start
  std::vector<std::string> args;  // arguments after the program name
  std::string name;               // how the messages name it
};

// Most output kept from one stream; a run that prints more fails with the cap's message.
inline constexpr std::size_t kOutputCap = 16 * 1024 * 1024;

// The child's standard output as printed (invalid UTF-8 read as U+FFFD) when it exits with
// status 0; otherwise one of the runner's messages. The child is killed and reaped on every
// failure path; a broken pipe never signals the host.
Result<std::string, std::string> run_program(const Program& program, const std::string& input,
                                             std::chrono::nanoseconds timeout,
                                             std::size_t output_cap = kOutputCap);

// The automation program scripts run in (quenlow-automation next to the host executable,
// unless QUENLOW_AUTOMATION names another), with its extra arguments.
Program automation_program(std::vector<std::string> args = {});
// run_program with the automation program.
Result<std::string, std::string> run_javascript(const std::string& script,
                                                std::chrono::nanoseconds timeout,
                                                std::vector<std::string> args = {});

// "exit status: 3", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
std::string describe_wait_status(int status);
// Path of a program installed beside the running executable.
std::string sibling_program(const std::string& name);

}  // namespace quenlow::capture
