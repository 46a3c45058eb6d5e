#pragma once
// The export into the notes application: the interface builds every note's body, and one run
// of the embedded automation script writes the whole batch and answers the id of each note.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace quenlow::exports {

inline constexpr std::chrono::seconds kNotesScriptLimit{120};

struct NoteInput {
  std::string memo_id;
  std::optional<std::string> existing_note_id;
  std::string name;
  std::string body_html;
};

// The script with the batch spliced in as an ASCII-only JSON literal, so no text of a memo can
// end the literal or change what the script does.
Result<std::string, std::string> notes_export_script(const std::string& folder_name,
                                                     const std::vector<NoteInput>& notes);

// The texts a person can act on for the failures of automating the notes application; any
// other text unchanged.
std::string friendly_notes_error(const std::string& text);

// The results ([{memoId, noteId, created}]) of the script's last line of output.
Result<Json, std::string> read_notes_output(const std::string& output);

// Runs a script under a time limit: the printed output, or the runner's message.
using ScriptRunner = std::function<Result<std::string, std::string>(const std::string& script,
                                                                    std::chrono::nanoseconds)>;

// The whole command; an empty batch answers an empty list without running anything.
Result<Json, std::string> apple_notes_export(const std::string& folder_name,
                                             const std::vector<NoteInput>& notes,
                                             const ScriptRunner& run);

}  // namespace quenlow::exports
