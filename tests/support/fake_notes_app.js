// The notes application's scripting interface as scripts see it, over a library kept in a JSON
// file between runs (tests). Applications are addressed as Application(name); reads are calls
// (folder.name(), note.id()), a property is written by assignment (note.body = html), new
// elements are made as Notes.Note({...}) / Notes.Folder({...}) and created by pushing them
// onto an element list, after which the made object refers to the new element.
//   library: {accounts: [{name, default, folders: [{name, notes: [{id, name, body, modified}]}]}],
//             nextId, clock,
//             denied: text     every event fails with this text (automation not permitted),
//             newIdUnreadable  the id of a note cannot be read right after it was created,
//             oldestFirst      a folder lists its notes least recently modified first}
(function (global) {
  "use strict";
  const lib = JSON.parse(__notes.load());
  lib.nextId = lib.nextId || 1;
  lib.clock = lib.clock || 0;
  const save = () => __notes.save(JSON.stringify(lib, null, 1));

  function event() {
    if (lib.denied) throw new Error(lib.denied);
  }
  function gone() {
    return new Error("Can't get object.");
  }
  // The title the application shows: the text of the body's first line.
  function titleOf(body) {
    const first = String(body).split(/<\/(?:h1|div|p)>|<br\s*\/?>|\n/i)[0];
    return first.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&amp;/g, "&").trim();
  }

  function findNote(id) {
    for (const a of lib.accounts) for (const f of a.folders) for (const n of f.notes) if (n.id === id) return n;
    return null;
  }
  function findFolder(key) {
    for (const a of lib.accounts) for (const f of a.folders) if (f.key === key) return f;
    return null;
  }

  function noteSpecifier(id, readable) {
    const note = () => {
      event();
      const n = findNote(id);
      if (!n) throw gone();
      return n;
    };
    const spec = {
      id: () => {
        const n = note();
        if (!readable()) throw gone();
        return n.id;
      },
      name: () => note().name,
    };
    Object.defineProperty(spec, "body", {
      get: () => () => note().body,
      set: (html) => {
        const n = note();
        n.body = String(html);
        n.name = titleOf(n.body);
        n.modified = ++lib.clock;
        save();
      },
    });
    return spec;
  }

  function become(made, spec) {
    delete made.$make;
    delete made.props;
    Object.defineProperties(made, Object.getOwnPropertyDescriptors(spec));
    return made;
  }

  function ordered(folder) {
    const notes = folder.notes.slice().sort((a, b) => b.modified - a.modified);
    return lib.oldestFirst ? notes.reverse() : notes;
  }

  // An element list: callable for all its elements, indexable, and growing by push.
  function elements(all, push) {
    const list = function () {
      return all();
    };
    const current = all();
    current.forEach((item, i) => Object.defineProperty(list, i, { value: item }));
    list.push = push;
    return list;
  }

  function folderSpecifier(key) {
    const folder = () => {
      event();
      const f = findFolder(key);
      if (!f) throw gone();
      return f;
    };
    const spec = { name: () => folder().name };
    Object.defineProperty(spec, "notes", {
      get: () =>
        elements(
          () => ordered(folder()).map((n) => noteSpecifier(n.id, () => true)),
          (made) => {
            const f = folder();
            if (!made || made.$make !== "note") throw new Error("Can't make that kind of element here.");
            const n = { id: "x-coredata://FAKE-STORE/ICNote/p" + lib.nextId++, body: String(made.props.body || "") };
            n.name = titleOf(n.body);
            n.modified = ++lib.clock;
            f.notes.push(n);
            save();
            // From now on the made object is the new note.
            return become(made, noteSpecifier(n.id, () => !lib.newIdUnreadable));
          },
        ),
    });
    return spec;
  }

  function accountSpecifier(account) {
    const spec = { name: () => (event(), account.name) };
    Object.defineProperty(spec, "folders", {
      get: () =>
        elements(
          () => (event(), account.folders.map((f) => folderSpecifier(f.key))),
          (made) => {
            event();
            if (!made || made.$make !== "folder") throw new Error("Can't make that kind of element here.");
            const f = { key: "folder-" + lib.nextId++, name: String(made.props.name || "New Folder"), notes: [] };
            account.folders.push(f);
            save();
            return become(made, folderSpecifier(f.key));
          },
        ),
    });
    return spec;
  }

  // Folders written into the library by hand get their keys here.
  for (const a of lib.accounts) for (const f of a.folders) if (!f.key) f.key = "folder-" + lib.nextId++;

  global.Application = function Application(name) {
    if (name !== "Notes") throw new Error("Application can't be found.");
    return {
      defaultAccount: () => {
        event();
        const a = lib.accounts.find((x) => x.default) || lib.accounts[0];
        if (!a) throw gone();
        return accountSpecifier(a);
      },
      Note: (props) => ({ $make: "note", props: props || {} }),
      Folder: (props) => ({ $make: "folder", props: props || {} }),
    };
  };
})(this);
