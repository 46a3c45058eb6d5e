// A scripting object model driven by a scenario file (tests): the applications, the front
// process and what each read answers are written as JSON, in the shape scripts read them.
//   {"$throw": "message"}  a read that fails with that message
//   a tab without "execute" runs the page script here, so the chosen extractor answers.
(function (global) {
  "use strict";
  const scenario = JSON.parse(JSON.parse(__host.scenario()) || "{}");

  function isThrow(v) {
    return v !== null && typeof v === "object" && !Array.isArray(v) && typeof v.$throw === "string";
  }

  function wrap(v) {
    if (Array.isArray(v)) return v.map(wrap);
    if (v === null || typeof v !== "object") return v;
    const o = {};
    for (const k of Object.keys(v)) {
      if (k === "attributes") {
        const attrs = v[k];
        o.attributes = {
          byName: (n) => ({ value: () => {
            if (!(n in attrs)) throw new Error("attribute " + n + " not found");
            return accessor(attrs[n])();
          } }),
        };
      } else {
        o[k] = accessor(v[k]);
      }
    }
    if ("url" in v && !("execute" in v)) o.execute = (opts) => (0, eval)(opts.javascript);
    return o;
  }

  // A read: callable (tab.url()), and carrying the value's own members (win.activeTab.url()).
  function accessor(x) {
    if (isThrow(x)) {
      return function () {
        throw new Error(x.$throw);
      };
    }
    const value = wrap(x);
    const f = function () {
      return value;
    };
    if (Array.isArray(value)) {
      value.forEach((item, i) => Object.defineProperty(f, i, { value: item }));
      Object.defineProperty(f, "length", { value: value.length });
    } else if (value !== null && typeof value === "object") {
      for (const k of Object.keys(value)) Object.defineProperty(f, k, { value: value[k], configurable: true });
    }
    return f;
  }

  global.Application = function Application(name) {
    if (name === "System Events") {
      return {
        processes: {
          whose: () => {
            if (isThrow(scenario.front)) throw new Error(scenario.front.$throw);
            return scenario.front ? [wrap(scenario.front)] : [];
          },
        },
      };
    }
    const apps = scenario.apps || {};
    if (!(name in apps)) throw new Error("Application can't be found.");
    if (isThrow(apps[name])) throw new Error(apps[name].$throw);
    return wrap(apps[name]);
  };
})(this);
