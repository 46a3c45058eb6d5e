// Body of vault-hide.bench.mjs (run through the interface's test runner).

import { loadavg } from "node:os";
import { it } from "vitest";
import { vault } from "../../ui/src/app/ports";
import { hideMemos } from "../../ui/src/memos/selection/bulkActions";
import type { MemoRow } from "../../ui/src/memos/memoRow";
import { createNodes, updateNode } from "../../ui/src/services/node.service";
import { addTagsToNodes } from "../../ui/src/services/nodeTag.service";
import { createTag } from "../../ui/src/services/tag.service";
import { forgetTag, hiddenTagCounts, upgradeLegacyPayloads } from "../../ui/src/vault/hiddenMemos";
import { startTestHost } from "../../ui/src/vault/testHost";
import { installVault } from "../../ui/src/vault/vaultFeature";
import { resetVaultStateForTests, sealText, setUpVault, unlockVault } from "../../ui/src/vault/vaultService";

const LABEL = process.env.VAULT_HIDE_LABEL ?? "this build";
const SIZES = (process.env.VAULT_HIDE_SIZES ?? "1000").split(",").map(Number);
const SINGLES = 20;
const NOTE = "A line of a private note, kept as a person writes. ".repeat(200).slice(0, 10_000);
const PASSWORD = "bench password";

const ms = (start: number) => `${(performance.now() - start).toFixed(0)} ms`;
const load = () => `load ${loadavg()[0].toFixed(1)}`;
const rowOf = (id: string) => ({ node: { id, hidden: false } }) as unknown as MemoRow;

it("hidden memos", { timeout: 120 * 60_000 }, async () => {
  const host = await startTestHost();
  installVault();
  try {
    for (const size of SIZES) {
      resetVaultStateForTests();
      await host.invoke("vault_lock");
      for (const table of ["edge", "node_tag", "node", "tag", "vault"]) await host.execute(`DELETE FROM ${table}`);
      await setUpVault(PASSWORD);
      const tag = await createTag({ name: "Private", colorHex: "#884422" });
      const ids = await createNodes(Array.from({ length: size + SINGLES }, (_, i) => ({ name: `Secret ${i}`, note: NOTE })));
      await addTagsToNodes(ids.map((nodeId) => ({ nodeId, tagId: tag.id })), []);
      const bulk = ids.slice(0, size);
      const singles = ids.slice(size);

      console.log(`[${LABEL}] ${size} memos of ${NOTE.length / 1000} KB, one tag each (interface + host + SQLite), ${load()}:`);
      let start = performance.now();
      const { done, error } = await hideMemos(bulk.map(rowOf));
      if (error || done.length !== size) throw error ?? new Error(`bulk hide stopped after ${done.length}`);
      const bulkTime = performance.now() - start;
      console.log(`  [${LABEL}] bulk hide of ${size}      ${bulkTime.toFixed(0)} ms (${(bulkTime / size).toFixed(1)} ms a memo), ${load()}`);

      // One hide (the detail's Hide) beside the memos just hidden, each with its own checkpoint.
      const times: number[] = [];
      for (const id of singles) {
        start = performance.now();
        await updateNode({ id, hidden: true });
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      const median = times[Math.floor(times.length / 2)];
      console.log(`  [${LABEL}] one hide (median of ${SINGLES}) ${median.toFixed(1)} ms (max ${times[times.length - 1].toFixed(1)} ms), ${load()}`);

      start = performance.now();
      const counts = await hiddenTagCounts();
      console.log(`  [${LABEL}] tag counts             ${ms(start)} (${counts.get(tag.id)} memos)`);
      start = performance.now();
      await forgetTag(tag.id);
      console.log(`  [${LABEL}] forget a tag           ${ms(start)}`);

      if (process.env.VAULT_HIDE_UPGRADE !== "0") {
        // Turn every payload back into the first version's form, as an old workspace holds them.
        const rows = await host.select<{ id: string }>("SELECT id FROM node WHERE hidden = 1");
        for (const { id } of rows) {
          const v1 = { v: 1, name: "Secret", note: NOTE, url: null, fileReference: null, location: null, searchTerms: [], embedding: null };
          await host.execute("UPDATE node SET encrypted_payload = ? WHERE id = ?", [await sealText(JSON.stringify(v1)), id]);
        }
        resetVaultStateForTests();
        await unlockVault(PASSWORD);
        start = performance.now();
        await upgradeLegacyPayloads();
        console.log(`  [${LABEL}] upgrade of old payloads ${ms(start)}`);
      }
    }
  } finally {
    vault.clear();
    await host.stop();
  }
});
