/*
 * Registers four export commands on the host and turns their JSON arguments into typed values. The
 * three disk commands pass the folder text through admit_folder first and work on the ExportFolder
 * it returns, while the notes command takes a folder name and hands its script to the capture
 * runner. An error result is answered as text through fail_text, a success through done.
 */
#include "capture/runner.h"
#include "exports/exports.h"
#include "exports/notes.h"
#include "platform/services/dialog.h"

namespace quenlow::exports {

namespace {

ExportFile read_file(const Json& el) {
  field::object(el);
  return {field::text(el, "relPath"), field::text(el, "contents")};
}

ExportImage read_image(const Json& el) {
  field::object(el);
  return {field::text(el, "hash"), field::text(el, "ext"), field::text(el, "relPath")};
}

NoteInput read_note(const Json& el) {
  field::object(el);
  return {field::text(el, "memoId"), field::opt_text(el, "existingNoteId"), field::text(el, "name"),
          field::text(el, "bodyHtml")};
}

}  // namespace

void register_commands(Host& host) {
  auto& c = host.commands();

  c.add("export_adopt_legacy_subfolder", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder = a.text("folder");
    // The text must name a folder the dialog answered or its subfolder: with /home/a chosen,
    // "/home/a/quenlow-export/" loses its slash and gives chosen /home/a with subfolder set.
    auto admitted = admit_folder(folder, services::was_chosen_folder);
    if (!admitted) return fail_text(admitted.error());
    auto r = adopt_legacy_subfolder(admitted.value());
    if (!r) return fail_text(r.error());
    return done();
  });

  c.add("export_scan_folder", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder = a.text("folder");
    auto admitted = admit_folder(folder, services::was_chosen_folder);
    if (!admitted) return fail_text(admitted.error());
    auto r = scan_folder(admitted.value());
    if (!r) return fail_text(r.error());
    // Stays an empty array, still a success, when the folder does not exist yet.
    Json out = Json::array();
    for (const auto& f : r.value()) out.push_back(to_json(f));
    return done(std::move(out));
  });

  c.add("export_commit", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder = a.text("folder");
    const auto files = a.array<ExportFile>("files", read_file);
    const auto images = a.array<ExportImage>("images", read_image);
    auto admitted = admit_folder(folder, services::was_chosen_folder);
    if (!admitted) return fail_text(admitted.error());
    // The reader is called only for images neither on disk nor already in this commit; one it
    // cannot supply is counted as missing and does not end the commit.
    auto r = commit(admitted.value(), files, images, images::read_export_bytes);
    if (!r) return fail_text(r.error());
    return done(to_json(r.value()));
  });

  // A task of its own like the disk commands: the script may take up to its whole limit, and
  // the window must not freeze meanwhile.
  c.add("apple_notes_export", Runs::Async, [](const Args& a, CallContext&) -> Outcome {
    const auto folder_name = a.text("folderName");
    const auto notes = a.array<NoteInput>("notes", read_note);
    auto r = apple_notes_export(folder_name, notes,
                                [](const std::string& script, std::chrono::nanoseconds limit) {
                                  return capture::run_javascript(script, limit);
                                });
    if (!r) return fail_text(r.error());
    return done(std::move(r.value()));
  });
}

}  // namespace quenlow::exports
