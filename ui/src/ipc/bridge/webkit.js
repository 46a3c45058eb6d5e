// Transport of the desktop host: a call is a script message to the "quenlow" handler, which
// the host answers with the JSON text of {ok: value} or {err: errorValue}. The call itself
// travels as JSON text too, so its arguments arrive exactly as the HTTP transport sends them
// (same member order, same JSON.stringify rules). Events need no
// channel of their own: the host evaluates window.__QUENLOW__.__dispatch(message) in the page.
// The host sets the window's label and the page's bridge token just before this script runs;
// the token is taken out of the page's reach here (frames of other origins cannot read it, so
// only this page's calls are accepted).
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quenlow;
  var label = window.__QUENLOW_LABEL__ || "main";
  var token = window.__QUENLOW_TOKEN__ || "";
  try {
    delete window.__QUENLOW_TOKEN__;
  } catch (e) {}
  if (!channel || window.__QUENLOW_TRANSPORT__) return;
  window.__QUENLOW_TRANSPORT__ = {
    label: label,
    send: function (cmd, args) {
      var sent;
      try {
        sent = channel.postMessage(JSON.stringify({ cmd: cmd, args: args, token: token }));
      } catch (e) {
        // Arguments JSON cannot write (cycles, BigInt).
        return Promise.resolve({ err: "bridge: " + (e && e.message ? e.message : String(e)) });
      }
      return Promise.resolve(sent).then(function (text) {
        if (typeof text !== "string") return { err: "bridge: no answer" };
        return JSON.parse(text);
      });
    },
    // The page scheme's handler takes the bytes as the body of a POST; the window is known
    // there from the web view that sent it.
    sendBytes: function (query, bytes) {
      return fetch("/__ipc/invoke-bytes?token=" + encodeURIComponent(token) + "&" + query, {
        method: "POST",
        headers: { "Content-Type": "application/octet-stream" },
        body: bytes,
      }).then(function (r) {
        return r.json();
      });
    },
    connect: function () {},
  };
})();
