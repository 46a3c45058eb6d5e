// Moving a workspace through Settings takes its pictures along: a memo's cover shows from the
// new folder and a hidden memo's sealed picture opens there, and the old folder keeps only
// what the user put in it.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect, withReadyWorkspace } from "./harness";
import { Sql } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: withReadyWorkspace({ name: "Notes" }) });

// A 1×1 PNG, and a second picture for the vault.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2215bc40000000049454e44ae426082",
  "hex",
);
const SEALED = Buffer.concat([PNG, Buffer.from("hidden")]);

test("a moved workspace keeps every cover and hidden picture readable", async ({ host, page }) => {
  const notes = join(host.home, "Notes");
  writeFileSync(join(notes, "my-notes.txt"), "the user's own");
  const sql = await Sql.open(host);
  const cover = ((await host.invoke("image_put_plain", { bytes: Array.from(PNG), ext: "png" })).ok as { hash: string }).hash;
  await sql.run("INSERT INTO image (hash, ext, byte_size, created_at) VALUES (?, 'png', ?, 0)", [cover, PNG.length]);
  await sql.run("INSERT INTO node (id, name, cover_image_hash, created_at, updated_at) VALUES ('m1', 'With a cover', ?, 0, 0)", [cover]);
  // A hidden memo's picture: sealed into the vault, its plain copy gone.
  const material = (await host.invoke("vault_init", { password: "pw-for-test" })).ok as Record<string, string>;
  const sealed = ((await host.invoke("image_put_plain", { bytes: Array.from(SEALED), ext: "png" })).ok as { hash: string }).hash;
  expect((await host.invoke("image_encrypt_to_vault", { hash: sealed, ext: "png" })).err).toBeUndefined();
  expect((await host.invoke("image_delete_plain", { hash: sealed, ext: "png" })).err).toBeUndefined();

  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const section = page.locator("#settings-database");
  const target = join(host.home, "Moved");
  mkdirSync(target);
  await host.post("dialog", [target]);
  await section.getByRole("button", { name: "Move to a new folder…" }).click();
  await section.getByTestId("workspace-confirm").getByRole("button", { name: "Move workspace" }).click();
  await expect.poll(async () => ((await host.invoke("get_data_source_config")).ok as { activePath: string }).activePath).toBe(target);
  await page.waitForLoadState("load");

  // The old folder keeps only the user's file; the new one has the pool.
  await expect.poll(() => readdirSync(notes)).toEqual(["my-notes.txt"]);
  expect(existsSync(join(target, "images", cover.slice(0, 2), `${cover}.png`))).toBe(true);
  expect(existsSync(join(target, "vault", `${sealed}.enc`))).toBe(true);

  // The cover shows in the memo list, read from the new folder.
  await page.getByTestId("nav-nodes").click();
  const card = page.getByTestId("memo-card").filter({ hasText: "With a cover" });
  await expect(card).toBeVisible();
  const img = card.locator("img").first();
  await expect.poll(() => img.evaluate((el) => (el as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
  await page.screenshot({ path: "../tests/e2e/artifacts/workspace-move-images.png" });
  const read = await host.invoke("image_read", { hash: cover, ext: "png" });
  expect(read.err).toBeUndefined();

  // The switch locked the vault; unlocked again, the sealed picture opens.
  expect(
    (
      await host.invoke("vault_unlock", {
        password: "pw-for-test",
        kdfSalt: material.kdf_salt,
        kdfParams: material.kdf_params,
        wrappedMek: material.wrapped_mek,
      })
    ).err,
  ).toBeUndefined();
  const opened = await host.invoke("image_read", { hash: sealed, ext: "png" });
  expect(opened.err).toBeUndefined();
});
