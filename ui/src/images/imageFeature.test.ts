import { afterEach, expect, test } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { storeImage } from "./imageFeature";

let t: TestDatabase;
afterEach(async () => {
  await t.close();
});

test("stores the bytes in the pool and records the image row once per hash", async () => {
  const sent: { bytes: number[]; ext: string }[] = [];
  t = await openTestDatabase({
    commands: {
      image_put_plain: (args) => {
        const bytes = args.bytes as Uint8Array;
        sent.push({ bytes: Array.from(bytes), ext: String(args.ext) });
        return { hash: "b".repeat(64), byteSize: bytes.length };
      },
    },
  });
  const file = new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" });
  expect(await storeImage(file, "png")).toEqual({ hash: "b".repeat(64), ext: "png", byteSize: 3 });
  expect(await storeImage(file, "png")).toEqual({ hash: "b".repeat(64), ext: "png", byteSize: 3 });
  expect(sent).toEqual([
    { bytes: [1, 2, 3], ext: "png" },
    { bytes: [1, 2, 3], ext: "png" },
  ]);
  expect(t.sqlite.prepare("SELECT hash, ext, byte_size FROM image").all()).toEqual([
    { hash: "b".repeat(64), ext: "png", byte_size: 3 },
  ]);
});

test("a failing pool stores no row and reports the host's code", async () => {
  t = await openTestDatabase({
    commands: {
      image_put_plain: () => {
        throw { code: "image_error", message: "disk full" };
      },
    },
  });
  await expect(storeImage(new Blob([new Uint8Array([1])]), "png")).rejects.toThrow("Image command failed (image_error): disk full");
  expect(t.sqlite.prepare("SELECT count(*) AS n FROM image").get()).toEqual({ n: 0 });
});
