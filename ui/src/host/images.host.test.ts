// The image put through the real host (build/quenlow-headless): the bytes as the body of the
// bridge's byte path, and the older JSON array of numbers, land byte for byte in the pool.

import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { startTestHost, type TestHost } from "../vault/testHost";
import { putPlainImage } from "./images";

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

let host: TestHost;
beforeAll(async () => {
  host = await startTestHost();
});
afterAll(async () => {
  await host?.stop();
});

/** Every byte value, not in counting order, so a shifted or cut body shows. */
function everyByteValue(size: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(size);
  for (let i = 0; i < size; i++) out[i] = (i * 7 + (i >> 8)) & 0xff;
  return out;
}

const poolFile = (hash: string, ext: string) => join(host.workspace, "images", hash.slice(0, 2), `${hash}.${ext}`);
const poolFiles = () =>
  existsSync(join(host.workspace, "images"))
    ? readdirSync(join(host.workspace, "images"), { recursive: true }).filter((f) => String(f).includes("."))
    : [];

test("a few MiB of every byte value arrive exactly, as the body and as JSON numbers", async () => {
  const bytes = everyByteValue(3 << 20);
  const sha = createHash("sha256").update(bytes).digest("hex");

  // The numbers go first: writing megabytes of them as JSON keeps this thread busy for
  // seconds under load, and a connection left idle meanwhile may be closed by the host just
  // as it is reused.
  const asNumbers = (await host.invoke("image_put_plain", { bytes: Array.from(bytes), ext: "bin" })) as { hash: string };
  const asBody = await putPlainImage(bytes, "png");

  expect(asBody).toEqual({ hash: sha, byteSize: bytes.length });
  expect(asNumbers.hash).toBe(sha);
  for (const ext of ["png", "bin"]) expect(Buffer.compare(readFileSync(poolFile(sha, ext)), bytes)).toBe(0);
  // A view into a larger buffer sends only its own bytes.
  const part = await putPlainImage(bytes.subarray(1000, 3000), "gif");
  expect(part.hash).toBe(createHash("sha256").update(bytes.subarray(1000, 3000)).digest("hex"));
});

test("a wrong or missing token and a body over the limit are refused and store nothing", async () => {
  const before = poolFiles().length;
  const query = `cmd=image_put_plain&key=bytes&args=${encodeURIComponent(JSON.stringify({ ext: "png" }))}`;
  const cases = [
    { name: "wrong token", token: "0".repeat(host.token.length), size: 1000, status: 401, err: "unauthorized" },
    { name: "no token", token: "", size: 1000, status: 401, err: "unauthorized" },
    { name: "over the limit", token: host.token, size: (16 << 20) + 1, status: 413, err: "the body is larger than 16777216 bytes" },
  ];
  for (const c of cases) {
    const r = await fetch(`${host.base}/__ipc/invoke-bytes?token=${c.token}&${query}`, { method: "POST", body: everyByteValue(c.size) });
    expect({ name: c.name, status: r.status, answer: await r.json() }).toEqual({ name: c.name, status: c.status, answer: { err: c.err } });
  }
  await expect(putPlainImage(new Uint8Array((16 << 20) + 1), "png")).rejects.toThrow(
    "Image command failed: the body is larger than 16777216 bytes",
  );
  expect(poolFiles().length).toBe(before);
});
