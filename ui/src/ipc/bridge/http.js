// Transport of the headless host: calls are POSTed to /__ipc/invoke (those with a byte argument
// to /__ipc/invoke-bytes, the bytes as the body) and events arrive as server-sent events. The
// label and token come from the page's address (kept in session storage, so client-side
// navigation and reloads keep them).
(function () {
  "use strict";
  var q = new URLSearchParams(window.location.search);
  var store = window.sessionStorage;
  var label = q.get("label") || store.getItem("__quenlow_label") || "main";
  var token = q.get("token") || store.getItem("__quenlow_token") || "";
  try {
    store.setItem("__quenlow_label", label);
    store.setItem("__quenlow_token", token);
  } catch (e) {}
  var tok = encodeURIComponent(token);
  window.__QUENLOW_TRANSPORT__ = {
    label: label,
    send: function (cmd, args) {
      return fetch("/__ipc/invoke?token=" + tok, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ label: label, cmd: cmd, args: args }),
      }).then(function (r) {
        return r.json();
      });
    },
    sendBytes: function (query, bytes) {
      return fetch("/__ipc/invoke-bytes?token=" + tok + "&label=" + encodeURIComponent(label) + "&" + query, {
        method: "POST",
        headers: { "Content-Type": "application/octet-stream" },
        body: bytes,
      }).then(function (r) {
        return r.json();
      });
    },
    connect: function (dispatch) {
      var es = new EventSource("/__ipc/events?label=" + encodeURIComponent(label) + "&token=" + tok);
      // The host holds the page's subscription before it answers, so from this moment no event
      // sent to the page is lost; a test waits for it before it makes the host send one.
      es.onopen = function () {
        window.__QUENLOW_TRANSPORT__.eventsOpen = true;
      };
      es.onmessage = function (e) {
        try {
          dispatch(JSON.parse(e.data));
        } catch (err) {
          console.error("[bridge] bad event", err);
        }
      };
    },
  };
})();
