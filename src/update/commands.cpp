/*
 * Connects the page to the updater through four asynchronous commands. A check that finds an
 * update files it in a shared table under a new number, and the page sends that number back to
 * download or install it. A download records its file's path in the same entry, which is what lets
 * a separate install go ahead. The table is held by shared pointer in the handlers, so it outlives
 * the registering call, and its mutex is held for lookups and changes but not during a transfer.
 */
#include "update/commands.h"

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "update/flag.h"

namespace quenlow::update {

namespace {

// One update found by a check; an empty path means that no download of it has succeeded yet.
struct Kept {
  Update update;
  std::string downloaded;  // the checked artifact beside the executable, once downloaded
};

// Every access to the map or the counter takes the mutex, because the handlers may run at the same
// time.
struct Table {
  std::mutex m;
  std::map<long long, Kept> updates;
  long long next = 1;
};

// The page gets the whole manifest as rawJson, but the signature and the download address have no
// field of their own.
Json answer_of(long long rid, const Update& u) {
  return {{"rid", rid},           {"currentVersion", u.current_version},
          {"version", u.version}, {"date", u.date},
          {"body", u.body},       {"rawJson", u.raw}};
}

// A failure to reach the feed or the download is the network's ("network"); every other one
// refuses the feed, the update or this installation ("refused"), and the page shows its
// message as the reason.
Outcome failure(const std::string& message) {
  // These must match the opening words of the messages in updater.cpp; rewording one there would
  // turn a "network" failure into "refused".
  static constexpr std::string_view kUnreached[] = {
      "Couldn't check for updates: ", "Couldn't download the update: ", "The update feed answered ",
      "The update download answered "};
  for (std::string_view prefix : kUnreached)
    if (message.starts_with(prefix)) return fail_record("network", message);
  return fail_record("refused", message);
}

}  // namespace

void register_commands(Host& host, Settings settings) {
  auto table = std::make_shared<Table>();
  auto shared = std::make_shared<const Settings>(std::move(settings));
  auto& c = host.services();

  // A missing or non-integer id becomes -1, which matches no entry since ids count up from 1.
  auto rid_of = [](const Args& a) -> long long {
    const Json& rid = a.raw().contains("rid") ? a.raw()["rid"] : Json();
    return rid.is_number_integer() ? rid.get<long long>() : -1;
  };
  // Answers a copy, so the caller can work for minutes without the lock while other commands
  // change the table.
  auto kept = [table](long long rid) -> std::optional<Kept> {
    std::lock_guard lock(table->m);
    auto it = table->updates.find(rid);
    if (it == table->updates.end()) return std::nullopt;
    return it->second;
  };
  // Shared by both downloading commands: it reports progress to the window that asked and
  // remembers the checked file for a later install.
  auto downloader = [table, shared](CallContext& ctx, long long rid, const Update& u) {
    Host* host = &ctx.host;
    std::string label = ctx.label;
    // The label and id are captured by value, so each event names its own download even when
    // several run.
    auto send = [host, label, rid](const char* event, Json data) {
      host->emit_to(label, "updater://progress",
                    {{"rid", rid}, {"event", event}, {"data", std::move(data)}});
    };
    Progress progress{
        [send](std::optional<std::size_t> length) {
          // An unannounced length goes out as null, which the page can tell from a length of 0.
          send("Started", {{"contentLength", length ? Json(*length) : Json(nullptr)}});
        },
        [send](std::size_t n) {
          send("Progress", {{"chunkLength", n}});
        },
        [send] { send("Finished", Json::object()); },
    };
    auto downloaded = download(*shared, u, progress);
    if (downloaded) {
      // The lock is taken only after the transfer, so a long download doesn't hold up other
      // commands.
      std::lock_guard lock(table->m);
      auto it = table->updates.find(rid);
      if (it != table->updates.end()) it->second.downloaded = downloaded.value();
    }
    return downloaded;
  };

  c.add("plugin:updater|check", Runs::Async, [table, shared](const Args&, CallContext&) -> Outcome {
    if (!enabled()) return fail_text("Updates are not offered by this build");
    auto found = check(*shared);
    if (!found) return failure(found.error());
    // A null answer means that the check worked and nothing newer is offered.
    if (!found.value()) return done(nullptr);
    std::lock_guard lock(table->m);
    // Each successful find gets a fresh id, even for the same version: two checks give 1 and then
    // 2, and both stay usable.
    long long rid = table->next++;
    table->updates[rid] = Kept{*found.value(), {}};
    return done(answer_of(rid, *found.value()));
  });

  c.add("plugin:updater|download", Runs::Async,
        [kept, rid_of, downloader](const Args& a, CallContext& ctx) -> Outcome {
          long long rid = rid_of(a);
          auto k = kept(rid);
          if (!k) return fail_text("No update with that id; check for updates again");
          auto downloaded = downloader(ctx, rid, k->update);
          if (!downloaded) return failure(downloaded.error());
          return done();
        });

  c.add("plugin:updater|install", Runs::Async,
        [kept, rid_of, shared](const Args& a, CallContext&) -> Outcome {
          auto k = kept(rid_of(a));
          if (!k) return fail_text("No update with that id; check for updates again");
          // Without this, an empty path would reach install.
          if (k->downloaded.empty()) return fail_text("The update has not been downloaded yet");
          auto installed = install(*shared, k->downloaded);
          if (!installed) return failure(installed.error());
          return done();
        });

  c.add("plugin:updater|download_and_install", Runs::Async,
        [kept, rid_of, downloader, shared](const Args& a, CallContext& ctx) -> Outcome {
          long long rid = rid_of(a);
          auto k = kept(rid);
          if (!k) return fail_text("No update with that id; check for updates again");
          auto downloaded = downloader(ctx, rid, k->update);
          if (!downloaded) return failure(downloaded.error());
          // Uses the path just returned, not the table's, so it installs exactly the file this
          // call has verified.
          auto installed = install(*shared, downloaded.value());
          if (!installed) return failure(installed.error());
          return done();
        });
}

}  // namespace quenlow::update
