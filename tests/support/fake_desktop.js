// The desktop as a scenario file describes it, in place of the natives of quenlow-automation
// (tests): the Linux object model runs unchanged over what the X display, /proc, the files,
// a browser's debugging port and the session bus would answer.
//   front      the window in front {id, pid, instance, className, title}
//   procs      by pid: {exe, cwd, args}
//   files      by path: their text (a path listed here is a regular file)
//   selection  {window, pid, text}: the primary selection and its owner
//   http       by address: {status, body} or {error}
//   players    [{name, pid, identity, properties}]: MPRIS players on the bus
// A page script sent to a debugging port runs here, so the chosen extractor answers.
(function (global) {
  "use strict";
  const real = global.__host;
  const s = JSON.parse(JSON.parse(real.scenario()) || "{}");
  const answer = (v) => JSON.stringify(v === undefined ? null : v);
  const players = s.players || [];
  global.__host = {
    scenario: () => real.scenario(),
    front: () => answer({ display: "x11", window: s.front || null, hostPid: s.hostPid || 1 }),
    proc: (pid) => answer((s.procs || {})[pid]),
    readFile: (path) => answer((s.files || {})[path]),
    isFile: (path) => answer(typeof (s.files || {})[path] === "string"),
    selectionOwner: () => answer(s.selection ? { window: s.selection.window, pid: s.selection.pid } : null),
    selection: (window) => answer(s.selection && String(s.selection.window) === window ? s.selection.text : null),
    httpGet: (url) => answer((s.http || {})[url] || { error: "Connection refused" }),
    evaluate: (socket, expression) => {
      const value = (0, eval)(expression);
      return answer({ message: { id: 1, result: { result: { type: typeof value, value } } } });
    },
    mprisPlayers: () => answer({ players: players.map((p) => ({ name: p.name, pid: p.pid })) }),
    mpris: (name) => {
      const p = players.find((x) => x.name === name);
      return answer(p ? { identity: p.identity || null, properties: p.properties || {} } : { error: "no player" });
    },
  };
})(this);
