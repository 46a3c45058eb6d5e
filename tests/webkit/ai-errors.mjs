// The AI clients' failures as WebKitGTK (the desktop app's engine) raises them: a stream cut
// mid-way and a refused connection, for both adapters, must come out retryable and described
// as a lost connection, as they do in Chromium (tests/e2e/ai.spec.ts). Run by hand from the
// repository root: node tests/webkit/ai-errors.mjs (needs xvfb-run and Debian's python3-gi,
// gir1.2-webkit2-4.1 and gir1.2-gtk-3.0). Prints the page's findings and exits non-zero when one
// differs.
import { createServer } from "node:http";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startFakeAi } from "../../tools/fake-ai/server.mjs";

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const out = await build({
  root: here("../../ui"),
  configFile: false,
  logLevel: "silent",
  build: { write: false, minify: false, lib: { entry: here("./ai-errors-entry.ts"), formats: ["es"], fileName: "ai" } },
});
const files = new Map();
for (const o of (Array.isArray(out) ? out[0] : out).output) if (o.type === "chunk") files.set("/" + o.fileName, o.code);

const fake = await startFakeAi();
fake.script("openai", "chat", { content: '{"a":1}', cut: true, always: true });
fake.script("anthropic", "chat", { content: '{"a":1}', cut: true, always: true });
const dead = createServer();
await new Promise((r) => dead.listen(0, "127.0.0.1", r));
const deadPort = dead.address().port;
await new Promise((r) => dead.close(r));

const site = createServer((req, res) => {
  const p = new URL(req.url, "http://x").pathname;
  if (p === "/") {
    res.writeHead(200, { "content-type": "text/html" });
    res.end('<!doctype html><title>wait</title><script type="module" src="/ai.js"></script>');
    return;
  }
  const code = files.get(p);
  res.writeHead(code ? 200 : 404, { "content-type": "text/javascript" });
  res.end(code ?? "");
});
await new Promise((r) => site.listen(0, "127.0.0.1", r));
const q = new URLSearchParams({ fake: fake.addresses.openai, anth: fake.addresses.anthropic, dead: `http://127.0.0.1:${deadPort}/v1` });
const url = `http://127.0.0.1:${site.address().port}/?${q}`;

let printed = "";
const child = spawn("xvfb-run", ["-a", "/usr/bin/python3", here("./ai-errors-webview.py"), url], { stdio: ["ignore", "pipe", "inherit"] });
child.stdout.on("data", (d) => (printed += d));
child.on("exit", async () => {
  await fake.close();
  site.close();
  const line = printed.split("\n").find((l) => l.startsWith("WEBKITGTK "));
  if (!line) {
    console.error("no answer from the page:", printed);
    process.exit(1);
  }
  const found = JSON.parse(line.slice(10));
  let failed = 0;
  for (const name of ["cut", "refused", "acut", "arefused"]) {
    const r = found[name];
    const good = r.retryable === true && /^Can't reach /.test(r.title);
    if (!good) failed++;
    console.log(`${good ? "ok  " : "FAIL"} ${name}: ${r.message} -> retryable=${r.retryable}, "${r.title}"`);
  }
  console.log(found.ua);
  process.exit(failed ? 1 : 0);
});
