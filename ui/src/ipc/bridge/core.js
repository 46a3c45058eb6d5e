// Page side of the host bridge, shared by both transports. The transport script that runs
// before this one sets window.__QUENLOW_TRANSPORT__ = { label, send(cmd, args),
// sendBytes(query, bytes), connect(dispatch) }; send answers a promise of {ok: value} or
// {err: errorValue}, and so does sendBytes, which posts the bytes as the body of a call whose
// command and other arguments are in `query` (cmd, key, size, args).
(function () {
  "use strict";
  var t = window.__QUENLOW_TRANSPORT__;
  if (!t || window.__QUENLOW__) return;
  var listeners = new Map();
  var next = 1;
  function dispatch(message) {
    if (!message || typeof message.event !== "string") return;
    if (message.event === "quenlow://reload") {
      window.location.reload();
      return;
    }
    listeners.forEach(function (l) {
      if (l.event !== message.event) return;
      try {
        l.handler(message.payload);
      } catch (e) {
        console.error("[bridge] listener failed", e);
      }
    });
  }
  function invoke(cmd, args) {
    return Promise.resolve(t.send(String(cmd), args == null ? {} : args)).then(function (r) {
      if (r && Object.prototype.hasOwnProperty.call(r, "ok")) return r.ok;
      throw r ? r.err : "bridge: no answer";
    });
  }
  function settle(r) {
    if (r && Object.prototype.hasOwnProperty.call(r, "ok")) return r.ok;
    throw r ? r.err : "bridge: no answer";
  }
  // One argument (`key`) is the bytes, sent as they are instead of as JSON numbers.
  function invokeBytes(cmd, args, key, bytes) {
    var query;
    try {
      query =
        "cmd=" + encodeURIComponent(String(cmd)) +
        "&key=" + encodeURIComponent(String(key)) +
        "&size=" + bytes.byteLength +
        "&args=" + encodeURIComponent(JSON.stringify(args == null ? {} : args));
    } catch (e) {
      return Promise.reject("bridge: " + (e && e.message ? e.message : String(e)));
    }
    return Promise.resolve(t.sendBytes(query, bytes)).then(settle);
  }
  window.__QUENLOW__ = Object.freeze({
    label: t.label,
    invoke: invoke,
    invokeBytes: invokeBytes,
    listen: function (event, handler) {
      var id = next++;
      listeners.set(id, { event: String(event), handler: handler });
      return id;
    },
    unlisten: function (id) {
      listeners.delete(id);
    },
    emit: function (event, payload) {
      return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
    },
    emitTo: function (target, event, payload) {
      return invoke("plugin:event|emit_to", {
        target: target,
        event: event,
        payload: payload === undefined ? null : payload,
      });
    },
    __dispatch: dispatch,
  });
  t.connect(dispatch);
})();
