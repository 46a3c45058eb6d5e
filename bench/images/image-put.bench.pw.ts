// Body of image-put.bench.mjs. Figures only; no thresholds.
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { test } from "@playwright/test";
import { startHost, withReadyWorkspace, type Host } from "../../tests/e2e/harness";

const SIZES_MIB = [1, 8, 16];
const WITH_NUMBERS = process.env.IMAGE_PUT_NUMBERS !== "0";

/** The host's resident and peak memory in MiB (/proc, Linux). */
function memory(pid: number): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = (key: string) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? NaN);
  return { rss: kib("VmRSS") / 1024, peak: kib("VmHWM") / 1024 };
}

/** Starts the peak over from the present resident size ("5" to clear_refs). */
function resetPeak(pid: number): void {
  writeFileSync(`/proc/${pid}/clear_refs`, "5");
}

async function putFromPage(host: Host, page: import("@playwright/test").Page, mib: number, form: "body" | "numbers") {
  const pid = host.pid!;
  // The bytes are made in the page beforehand; only the call is timed.
  await page.evaluate((size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(size, i + 65536)));
    (window as unknown as { __benchBytes: Uint8Array }).__benchBytes = bytes;
  }, mib << 20);
  const before = memory(pid);
  resetPeak(pid);
  const ms = await page.evaluate(async (asNumbers) => {
    const q = (window as unknown as { __QUENLOW__: { invoke: Function; invokeBytes: Function } }).__QUENLOW__;
    const bytes = (window as unknown as { __benchBytes: Uint8Array }).__benchBytes;
    const start = performance.now();
    if (asNumbers) await q.invoke("image_put_plain", { bytes: Array.from(bytes), ext: "bin" });
    else await q.invokeBytes("image_put_plain", { ext: "png" }, "bytes", bytes);
    return performance.now() - start;
  }, form === "numbers");
  const after = memory(pid);
  const rise = after.peak - before.rss;
  console.log(
    `image put ${String(mib).padStart(2)} MiB as ${form.padEnd(7)} ${ms.toFixed(0).padStart(6)} ms; host peak ${after.peak.toFixed(0)} MiB, ` +
      `${rise.toFixed(0)} MiB over its size before the call (${(rise / mib).toFixed(1)}× the image)`,
  );
}

test("image put from the page", async ({ page }) => {
  for (const form of WITH_NUMBERS ? (["body", "numbers"] as const) : (["body"] as const)) {
    for (const mib of SIZES_MIB) {
      // A fresh host for each figure, so one call's freed memory does not hide the next one's.
      const host = await startHost(withReadyWorkspace());
      try {
        await host.open(page, "main");
        await page.waitForFunction(() => "__QUENLOW__" in window);
        await putFromPage(host, page, mib, form);
      } finally {
        await host.stop();
        rmSync(host.home, { recursive: true, force: true });
      }
    }
  }
});
