import { afterEach, describe, expect, it } from "vitest";
import { ServiceException, VaultException } from "../core/errors";
import { setBridgeForTests, type PageBridge } from "../ipc";
import {
  decryptImageFromVault,
  deletePlainImage,
  deleteVaultImage,
  downloadImageToPool,
  encryptImageToVault,
  imageCommandError,
  listImageFiles,
  putPlainImage,
} from "./images";

const HASH = "a".repeat(64);

/** A bridge that records each call and answers with `answer` (a rejection when it throws). */
function fakeHost(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const bridge: PageBridge = {
    label: "main",
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      return answer(cmd, args);
    },
    invokeBytes: async (cmd, args, key, bytes) => {
      const all = { ...args, [key]: bytes };
      calls.push({ cmd, args: all });
      return answer(cmd, all);
    },
    listen: () => 0,
    unlisten: () => {},
    emit: async () => {},
    emitTo: async () => {},
  };
  setBridgeForTests(bridge);
  return calls;
}

afterEach(() => setBridgeForTests(null));

describe("image command wrappers", () => {
  it("send each command its arguments and hand back the answer", async () => {
    const calls = fakeHost((cmd) => {
      if (cmd === "image_put_plain") return { hash: HASH, byteSize: 3 };
      if (cmd === "image_download_to_pool") return { hash: HASH, ext: "png", byteSize: 9 };
      if (cmd === "image_list_files") return { plain: [{ hash: HASH, ext: "png" }], vault: [HASH] };
      return null;
    });
    expect(await putPlainImage(new Uint8Array([0, 128, 255]), "png")).toEqual({ hash: HASH, byteSize: 3 });
    await putPlainImage(new Uint8Array([7, 8]).buffer, "jpg");
    expect(await downloadImageToPool("https://example.test/a.png")).toEqual({ hash: HASH, ext: "png", byteSize: 9 });
    await deletePlainImage(HASH, "png");
    await deleteVaultImage(HASH);
    await encryptImageToVault(HASH, "png");
    await decryptImageFromVault(HASH, "png");
    expect(await listImageFiles()).toEqual({ plain: [{ hash: HASH, ext: "png" }], vault: [HASH] });

    expect(calls).toEqual([
      // The bytes travel as bytes, not as JSON numbers.
      { cmd: "image_put_plain", args: { ext: "png", bytes: new Uint8Array([0, 128, 255]) } },
      { cmd: "image_put_plain", args: { ext: "jpg", bytes: new Uint8Array([7, 8]) } },
      { cmd: "image_download_to_pool", args: { url: "https://example.test/a.png" } },
      { cmd: "image_delete_plain", args: { hash: HASH, ext: "png" } },
      { cmd: "image_delete_vault", args: { hash: HASH } },
      { cmd: "image_encrypt_to_vault", args: { hash: HASH, ext: "png" } },
      { cmd: "image_decrypt_from_vault", args: { hash: HASH, ext: "png" } },
      { cmd: "image_list_files", args: {} },
    ]);
  });

  it("turn a failure into the interface's exception", async () => {
    fakeHost(() => {
      throw { code: "vault_error", message: '{"code":"vault_locked","message":"Vault is locked"}' };
    });
    const failure = await encryptImageToVault(HASH, "png").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(VaultException);
    expect((failure as VaultException).kind).toBe("locked");
    expect((failure as VaultException).message).toBe("Vault is locked");
  });
});

describe("imageCommandError", () => {
  const vault = (inner: string) => ({ code: "vault_error", message: inner });
  const cases: { name: string; error: unknown; vault: boolean; message: string }[] = [
    { name: "locked", error: vault('{"code":"vault_locked","message":"Vault is locked"}'), vault: true, message: "Vault is locked" },
    { name: "locked without a message", error: vault('{"code":"vault_locked"}'), vault: true, message: "Vault is locked" },
    {
      name: "wrong key",
      error: vault('{"code":"vault_decrypt","message":"Wrong key or corrupted envelope"}'),
      vault: true,
      message: "Wrong key or corrupted envelope",
    },
    { name: "other vault code without a message", error: vault('{"code":"vault_encrypt"}'), vault: true, message: "Vault error" },
    { name: "the writer's fallback", error: vault("{}"), vault: true, message: "Vault error" },
    { name: "unreadable JSON", error: vault("not json"), vault: true, message: "not json" },
    { name: "JSON that is no record", error: vault("null"), vault: true, message: "Vault error" },
    {
      name: "an image code",
      error: { code: "bad_hash", message: "Hash must be a 64-char lowercase hex string" },
      vault: false,
      message: "Image command failed (bad_hash): Hash must be a 64-char lowercase hex string",
    },
    {
      name: "a download code",
      error: { code: "http_status", message: "Fetch of https://x.test/a returned status 404 Not Found" },
      vault: false,
      message: "Image command failed (http_status): Fetch of https://x.test/a returned status 404 Not Found",
    },
    {
      name: "a plain text",
      error: "invalid args `bytes` for command `image_put_plain`: invalid value: integer `256`, expected u8",
      vault: false,
      message:
        "Image command failed: invalid args `bytes` for command `image_put_plain`: invalid value: integer `256`, expected u8",
    },
    {
      name: "a transport error",
      error: new Error("The host bridge is not available"),
      vault: false,
      message: "Image command failed: The host bridge is not available",
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const e = imageCommandError(c.error);
      expect(e.message).toBe(c.message);
      if (c.vault) {
        expect(e).toBeInstanceOf(VaultException);
        expect((e as VaultException).kind).toBe("locked");
      } else {
        expect(e).toBeInstanceOf(ServiceException);
        expect(e).not.toBeInstanceOf(VaultException);
      }
      expect(e.cause).toBe(c.error);
    });
  }
});
