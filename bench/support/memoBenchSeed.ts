// The benchmarks' workspaces of N memos: through the host's SQL bridge in a few statements
// whatever N, where memos, tags, link types and links are numbered from 0 and each table's ids
// follow one pattern (the functions below give them to the benchmarks' own calls); for the
// export benchmarks, straight into a database file.
import type Database from "better-sqlite3";
import type { Host } from "../../tests/e2e/harness";
import { Sql } from "../../tests/e2e/memoSeed";
import type { TestHost } from "../../ui/test-support/hostForTests";

const MEMO = "00000000-0000-4000-8000-%012d";
const TAG = "10000000-0000-4000-8000-%012d";
const LINK_TYPE = "20000000-0000-4000-8000-%012d";
const LINK = "30000000-0000-4000-8000-%012d";

const numbered = (prefix: string) => (i: number) => `${prefix}-0000-4000-8000-${String(i).padStart(12, "0")}`;
export const memoId = numbered("00000000");
export const tagId = numbered("10000000");
export const linkTypeId = numbered("20000000");
export const linkId = numbered("30000000");

/** `count` tags named `name` and their number, coloured by `colour` (an SQL expression of i). */
export async function seedTags(sql: Sql, count: number, name: string, colour = "'#6366f1'"): Promise<void> {
  await sql.run(
    `INSERT INTO tag (id, name, color_hex)
     WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ${count - 1})
     SELECT printf('${TAG}', i), '${name} ' || i, ${colour} FROM k`,
  );
}

/** One link type for each name and colour, in order. */
export async function seedLinkTypes(sql: Sql, types: readonly (readonly [name: string, colour: string])[]): Promise<void> {
  await sql.run(
    `INSERT INTO edge_type (id, name, color_hex) VALUES ${types.map(() => "(?, ?, ?)").join(", ")}`,
    types.flatMap(([name, colour], k) => [linkTypeId(k), name, colour]),
  );
}

/** `count` memos, each column given as an SQL expression of the memo's number i. */
export async function seedMemoRows(sql: Sql, count: number, columns: Readonly<Record<string, string>>): Promise<void> {
  await sql.run(
    `INSERT INTO node (id, ${Object.keys(columns).join(", ")})
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1)
     SELECT printf('${MEMO}', i), ${Object.values(columns).join(", ")} FROM n`,
    [count],
  );
}

/** Every seeded memo i carries, for each [m, o], the tag (i * m + o) mod `tags`. */
export async function seedMemoTags(sql: Sql, tags: number, picks: readonly (readonly [m: number, o: number])[]): Promise<void> {
  await sql.run(
    `INSERT INTO node_tag (node_id, tag_id)
     SELECT n.id, printf('${TAG}', (CAST(substr(n.id, 25) AS INTEGER) * k.m + k.o) % ${tags})
     FROM node n, (${picks.map(([m, o]) => `SELECT ${m} AS m, ${o} AS o`).join(" UNION ALL ")}) k
     WHERE n.id LIKE '00000000-0000-4000-8000-%'`,
  );
}

/** Three of 40 tags for each memo: its number's, 13 on and 27 on. */
export const THREE_OF_40_TAGS = [
  [1, 0],
  [1, 13],
  [1, 27],
] as const;

/** `count` links, link i from memo `from` to memo `to` of link type `type` (SQL expressions of
 *  i), those where `where` holds; with `orIgnore`, a repeated pair is kept once. */
export async function seedLinks(
  sql: Sql,
  count: number,
  link: { from: string; to: string; type: string; where?: string; orIgnore?: boolean },
): Promise<void> {
  await sql.run(
    `INSERT${link.orIgnore ? " OR IGNORE" : ""} INTO edge (id, from_node_id, to_node_id, edge_type_id)
     WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < ? - 1)
     SELECT printf('${LINK}', i), printf('${MEMO}', ${link.from}), printf('${MEMO}', ${link.to}), printf('${LINK_TYPE}', ${link.type})
     FROM e${link.where ? ` WHERE ${link.where}` : ""}`,
    [count],
  );
}

/** N memos (names, notes, URLs, places, search terms, three tags each) created a minute and
 *  a half apart, and `links` links over two link types. */
export async function seedBenchMemos(host: Host, memos: number, links: number): Promise<void> {
  const sql = await Sql.open(host);
  await seedTags(sql, 40, "bench tag");
  await seedLinkTypes(sql, [
    ["bench about", "#f97316"],
    ["bench cites", "#10b981"],
  ]);
  await seedMemoRows(sql, memos, {
    name: `CASE i % 4 WHEN 0 THEN 'Café in Zürich ' WHEN 1 THEN 'Project meeting ' WHEN 2 THEN 'Crème brûlée ' ELSE 'Research paper ' END || i`,
    note: `'A memo body of a few sentences, the size of a typical captured page summary, number ' || i || '.'`,
    url: `CASE WHEN i % 2 = 0 THEN 'https://www.example.com/page/' || i END`,
    location_label: `CASE WHEN i % 9 = 0 THEN 'Paris' END`,
    location_lat: `CASE WHEN i % 9 = 0 THEN 48.85 END`,
    location_lng: `CASE WHEN i % 9 = 0 THEN 2.35 END`,
    date: `CASE WHEN i % 3 = 0 THEN unixepoch() - i * 3600 END`,
    search_terms: `json_array('alpha', 'term ' || i)`,
    created_at: `unixepoch() - i * 90`,
    updated_at: `unixepoch() - i * 90`,
  });
  await seedMemoTags(sql, 40, THREE_OF_40_TAGS);
  if (links > 0)
    await seedLinks(sql, links, {
      from: `i % ${memos}`,
      to: `(i * 7919 + 13 + (i * 7919 + 13) % ${memos} / (${memos} - 1)) % ${memos}`,
      type: `i / ${memos}`,
      where: `(i * 7919 + 13) % ${memos} <> i % ${memos}`,
    });
}

// ---------------------------------------------------------------------------------------------
// The export benchmarks' workspace, written straight into a database file in one transaction.

/** `count` distinct images of `bytes` bytes each (the index leads the bytes), put into the
 *  host's pool as the interface stores them; answers their hashes. */
export async function poolImages(host: TestHost, count: number, bytes: number): Promise<string[]> {
  const hashes: string[] = [];
  for (let i = 0; i < count; i++) {
    const data = Array.from({ length: bytes }, (_, k) => (k < 4 ? (i >> (8 * k)) & 255 : (i * 31 + k * 7) & 255));
    hashes.push(((await host.invoke("image_put_plain", { bytes: data, ext: "png" })) as { hash: string }).hash);
  }
  return hashes;
}

/** What each export benchmark's memos hold beyond the common rows. */
export interface ExportMemoShape {
  name(i: number): string;
  /** The note, ending with `image` (an image reference, or ""). */
  note(i: number, image: string): string;
  /** Whether memo i has a place. */
  place(i: number): boolean;
  /** How many of the 40 tags memo i carries. */
  tags(i: number): number;
}

/** `memos` memos over 5 link types and 40 tags, each linked to the next memo and the 97th on; one
 *  memo in ten uses an image of `hashes` (of `imageBytes` bytes each), half of them as the cover,
 *  half inside the note. */
export function seedExportMemos(
  db: Database.Database,
  hashes: readonly string[],
  imageBytes: number,
  memos: number,
  shape: ExportMemoShape,
): void {
  db.exec("BEGIN");
  const addImage = db.prepare("INSERT OR IGNORE INTO image (hash, ext, byte_size, created_at) VALUES (?, 'png', ?, 0)");
  for (const h of hashes) addImage.run(h, imageBytes);
  const addType = db.prepare("INSERT INTO edge_type (id, name, color_hex, created_at, updated_at) VALUES (?, ?, '#888888', 0, 0)");
  for (let k = 0; k < 5; k++) addType.run(`type-${k}`, `relation ${k}`);
  const addTag = db.prepare("INSERT INTO tag (id, name, color_hex, created_at, updated_at) VALUES (?, ?, '#888888', 0, 0)");
  for (let k = 0; k < 40; k++) addTag.run(`tag-${k}`, `topic ${k}`);
  const addNode = db.prepare(
    `INSERT INTO node (id, name, note, hidden, date, url, location_label, location_lat, location_lng, cover_image_hash,
       search_terms, created_at, updated_at) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, '[]', ?, ?)`,
  );
  const addNodeTag = db.prepare("INSERT INTO node_tag (node_id, tag_id, created_at, updated_at) VALUES (?, ?, 0, 0)");
  const addEdge = db.prepare(
    "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0)",
  );
  const id = (i: number) => `memo-${String(i).padStart(6, "0")}`;
  for (let i = 0; i < memos; i++) {
    const image = i % 10 === 0 ? hashes[i / 10] : null;
    const cover = image && i % 20 === 0 ? image : null;
    const inNote = image && !cover ? `\n\n![figure](corvel-image://${image}.png)` : "";
    const place = shape.place(i);
    addNode.run(
      id(i), shape.name(i), shape.note(i, inNote), i % 4 === 0 ? 1_700_000_000 + i * 60 : null,
      i % 5 === 0 ? `https://example.org/${i}` : null, place ? "Lisbon" : null, place ? 38.72 : null,
      place ? -9.14 : null, cover, i, i,
    );
    for (let k = 0; k < shape.tags(i); k++) addNodeTag.run(id(i), `tag-${(i + k * 13) % 40}`);
  }
  for (let i = 0; i < memos; i++)
    for (const d of [1, 97]) addEdge.run(`edge-${i}-${d}`, id(i), id((i + d) % memos), `type-${i % 5}`, i);
  db.exec("COMMIT");
}
