// Body of vault-hide.bench.mjs (run through the interface's test runner).

import { it } from "vitest";
import { vault } from "../ui/src/app/ports";
import { createNodes } from "../ui/src/services/node.service";
import { addTagsToNodes } from "../ui/src/services/nodeTag.service";
import { createTag } from "../ui/src/services/tag.service";
import { forgetTag, hiddenTagCounts, hide, upgradeLegacyPayloads } from "../ui/src/vault/hiddenMemos";
import { startTestHost } from "../ui/src/vault/testHost";
import { installVault } from "../ui/src/vault/vaultFeature";
import { resetVaultStateForTests, sealText, setUpVault, unlockVault } from "../ui/src/vault/vaultService";

const SIZES = (process.env.VAULT_HIDE_SIZES ?? "100,1000,5000").split(",").map(Number);
const NOTE = "A line of a private note, kept as a person writes. ".repeat(200).slice(0, 10_000);
const PASSWORD = "bench password";

const ms = (start: number) => `${(performance.now() - start).toFixed(0)} ms`;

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
      const ids = await createNodes(Array.from({ length: size }, (_, i) => ({ name: `Secret ${i}`, note: NOTE })));
      await addTagsToNodes(ids.map((nodeId) => ({ nodeId, tagId: tag.id })), []);

      console.log(`${size} hidden memos of ${NOTE.length / 1000} KB (interface + host + SQLite):`);
      let start = performance.now();
      for (const id of ids) await hide(id);
      const hideTime = performance.now() - start;
      console.log(`  hide, one after another  ${hideTime.toFixed(0)} ms (${(hideTime / size).toFixed(1)} ms each)`);
      start = performance.now();
      const counts = await hiddenTagCounts();
      console.log(`  tag counts               ${ms(start)} (${counts.get(tag.id)} memos)`);
      start = performance.now();
      await forgetTag(tag.id);
      console.log(`  forget a tag             ${ms(start)}`);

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
      console.log(`  upgrade of old payloads  ${ms(start)}`);
    }
  } finally {
    vault.clear();
    await host.stop();
  }
});
