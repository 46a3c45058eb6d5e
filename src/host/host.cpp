#include "host/host.h"

#include <future>

#include "core/json_text.h"
#include "core/memory.h"
#include "core/runtime.h"

namespace quenlow {

void CommandTable::add(std::string name, Runs runs, Handler handler, QuickHandler quick) {
  entries_[std::move(name)] = Entry{runs, std::move(handler), std::move(quick)};
}

const CommandTable::Entry* CommandTable::find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [k, _] : entries_) out.push_back(k);
  return out;
}

Host::Host(platform::Platform& platform, Acl acl) : platform_(platform), acl_(std::move(acl)) {}

namespace {
void run_entry(const CommandTable::Entry& entry, Host& host, const std::string& label,
               const std::string& cmd, const Json& args, const Reply& reply) {
  CallContext ctx{label, host};
  try {
    Args a(cmd, args);
    Outcome out = entry.handler(a, ctx);
    if (out.ok())
      reply(true, std::move(out).value());
    else
      reply(false, std::move(out).error());
  } catch (const ArgError& e) {
    reply(false, Json(e.what()));
  } catch (const std::exception& e) {
    // A module fault must not take the process down; the page hears a plain failure.
    reply(false, Json(std::string("Command ") + cmd + " failed: " + e.what()));
  }
}
}  // namespace

void Host::invoke(const std::string& label, const std::string& cmd, const Json& args, Reply reply) {
  const CommandTable::Entry* entry = nullptr;
  if (cmd.rfind("plugin:", 0) == 0) {
    if (!acl_ || !acl_(label, cmd)) {
      reply(false, Json("Command " + cmd + " not allowed by ACL"));
      return;
    }
    entry = services_.find(cmd);
  } else {
    entry = commands_.find(cmd);
  }
  if (!entry) {
    reply(false, Json("Command " + cmd + " not found"));
    return;
  }
  if (entry->runs == Runs::Main) {
    run_entry(*entry, *this, label, cmd, args, reply);
    return;
  }
  if (entry->quick) {
    // Answering here saves the trips to a runtime thread and back to the main thread.
    if (quick_pending_.load() == 0 && platform_.loop().is_main_thread()) {
      CallContext ctx{label, *this};
      std::optional<Outcome> out;
      try {
        out = entry->quick(Args(cmd, args), ctx);
      } catch (const std::exception&) {
        // Declined: the usual way answers, or reports the fault as it always does.
      }
      if (out) {
        if (out->ok())
          reply(true, std::move(*out).value());
        else
          reply(false, std::move(*out).error());
        return;
      }
    }
    ++quick_pending_;
    // Done before the page hears the answer, so its next call may take the quick way.
    reply = [this, reply = std::move(reply)](bool ok, Json value) {
      --quick_pending_;
      reply(ok, std::move(value));
    };
  }
  // Copies: the task outlives this call.
  Runtime::shared().spawn([this, entry, label, cmd, args, reply] {
    run_entry(*entry, *this, label, cmd, args, reply);
    // What a long answer took lies freed in the allocator once the page has it.
    memory::release_when_quiet();
  });
}

Outcome Host::invoke_sync(const std::string& label, const std::string& cmd, const Json& args) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto fut = promise->get_future();
  auto call = [this, label, cmd, args, promise] {
    invoke(label, cmd, args, [promise](bool ok, Json value) {
      // Callers in process get the tree a page would read from the text.
      value = materialized(std::move(value));
      promise->set_value(ok ? Outcome(std::move(value)) : Outcome(Err(std::move(value))));
    });
  };
  platform_.loop().run_on_main(call);
  return fut.get();
}

void Host::notify_listeners(const std::string& event, const Json& payload) {
  std::vector<std::function<void(const Json&)>> targets;
  {
    std::lock_guard lock(listeners_m_);
    for (const auto& [_, l] : listeners_)
      if (l.first == event) targets.push_back(l.second);
  }
  for (auto& t : targets) t(payload);
}

void Host::emit(const std::string& event, const Json& payload) {
  notify_listeners(event, payload);
  Json message = {{"event", event}, {"payload", payload}};
  platform_.loop().run_on_main([this, message] {
    for (const auto& label : platform_.windows().labels())
      platform_.windows().deliver_event(label, message);
  });
}

void Host::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  Json message = {{"event", event}, {"payload", payload}};
  platform_.loop().run_on_main(
      [this, label, message] { platform_.windows().deliver_event(label, message); });
}

int Host::listen(const std::string& event, std::function<void(const Json&)> handler) {
  std::lock_guard lock(listeners_m_);
  int id = next_listener_++;
  listeners_[id] = {event, std::move(handler)};
  return id;
}

void Host::unlisten(int id) {
  std::lock_guard lock(listeners_m_);
  listeners_.erase(id);
}

}  // namespace quenlow
