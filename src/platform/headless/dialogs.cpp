/*
 * Answers file dialogs from a queue of prepared JSON values instead of showing anything. Each call
 * takes the oldest answer, logs the request and turns the answer into paths.
 */
#include "platform/headless/state.h"

namespace quenlow::platform::headless {

namespace {

class HeadlessDialogs final : public Dialogs {
 public:
  HeadlessDialogs(HeadlessPlatform& p, State& s) : p_(p), s_(s) {}
  std::optional<std::vector<std::string>> choose_files(const DialogRequest& req) override;

 private:
  HeadlessPlatform& p_;
  State& s_;
};

}  // namespace

std::optional<std::vector<std::string>> HeadlessDialogs::choose_files(const DialogRequest& req) {
  // Stays null when the queue is empty, so that case ends like a queued null: nullopt.
  Json answer = nullptr;
  {
    std::lock_guard lock(s_.m);
    if (!s_.dialog_answers.empty()) {
      answer = s_.dialog_answers.front();
      s_.dialog_answers.pop_front();
    }
  }
  s_.record({{"call", "dialog.open"},
             {"title", req.title},
             {"directory", req.directory},
             {"save", req.save}});
  if (answer.is_null()) return std::nullopt;
  std::vector<std::string> out;
  // A string gives one path. An array keeps only its strings, so ["/a", 3] gives just "/a". Other
  // types give an empty list, not nullopt.
  if (answer.is_string())
    out.push_back(answer.get<std::string>());
  else if (answer.is_array())
    for (const auto& p : answer)
      if (p.is_string()) out.push_back(p.get<std::string>());
  return out;
}

std::unique_ptr<Dialogs> make_dialogs(HeadlessPlatform& p, State& s) {
  return std::make_unique<HeadlessDialogs>(p, s);
}

}  // namespace quenlow::platform::headless
