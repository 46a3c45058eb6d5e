// Writes a batch of memos into the notes application: one note per memo in one folder of the
// default account, updating the notes an earlier export made. The host splices the batch in
// as a JSON literal in place of the placeholder below; the value of the script (its one line
// of output) is the JSON answer {ok, message?, results}.
(function () {
  var INPUT = __INPUT_JSON__;
  try {
    var Notes = Application("Notes");
    var account = Notes.defaultAccount();

    // Several folders may share the name; the first keeps re-exports in one place.
    var folder = null;
    var folders = account.folders();
    for (var i = 0; i < folders.length; i++) {
      if (folders[i].name() === INPUT.folderName) {
        folder = folders[i];
        break;
      }
    }
    var folderIsNew = folder === null;
    if (folderIsNew) {
      folder = Notes.Folder({ name: INPUT.folderName });
      account.folders.push(folder);
    }

    var wanted = Object.create(null);
    var anyWanted = false;
    INPUT.notes.forEach(function (n) {
      if (n.existingNoteId) {
        wanted[n.existingNoteId] = true;
        anyWanted = true;
      }
    });

    // One pass over the folder's notes: the recorded notes still there, and the ids present
    // before this run, so a note created below is never mistaken for one of them.
    var found = Object.create(null);
    var before = Object.create(null);
    var scanned = folderIsNew;
    function scan() {
      if (scanned) return;
      scanned = true;
      var notes = folder.notes();
      for (var j = 0; j < notes.length; j++) {
        var id;
        try {
          id = notes[j].id();
        } catch (e) {
          continue;
        }
        before[id] = true;
        if (wanted[id] === true) found[id] = notes[j];
      }
    }
    if (anyWanted) scan();

    var given = Object.create(null);
    // Once a new note's id could not be told, the folder's first note may be that note rather
    // than a later one; from then on the first-note answer is not taken.
    var firstNoteTrusted = true;
    var results = [];
    INPUT.notes.forEach(function (n) {
      var existing = n.existingNoteId ? found[n.existingNoteId] : undefined;
      if (existing !== undefined) {
        existing.body = n.bodyHtml;
        given[n.existingNoteId] = true;
        results.push({ memoId: n.memoId, noteId: n.existingNoteId, created: false });
        return;
      }
      scan();
      var note = Notes.Note({ body: n.bodyHtml });
      folder.notes.push(note);
      var noteId = null;
      try {
        noteId = note.id() || null;
      } catch (e) {
        noteId = null;
      }
      if (noteId === null && firstNoteTrusted) {
        // A just-added note sorts first in its folder.
        try {
          var first = folder.notes[0].id();
          if (first && before[first] !== true && given[first] !== true) noteId = first;
        } catch (e) {
          noteId = null;
        }
      }
      if (noteId === null) firstNoteTrusted = false;
      else given[noteId] = true;
      results.push({ memoId: n.memoId, noteId: noteId, created: true });
    });
    return JSON.stringify({ ok: true, results: results });
  } catch (e) {
    return JSON.stringify({ ok: false, message: String(e) });
  }
})();
