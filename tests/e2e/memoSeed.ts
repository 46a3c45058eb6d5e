// Seeds a workspace for the memo browser's end-to-end tests through the host's SQL bridge,
// the way the interface itself writes.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { randomUUID } from "node:crypto";
import type { Host, HostOptions } from "./harness";

export const workspace: HostOptions = {
  prepare: ({ home, appData }) => {
    const folder = join(home, "Research notes");
    mkdirSync(folder, { recursive: true });
    mkdirSync(appData, { recursive: true });
    writeFileSync(
      join(appData, "config.json"),
      JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted: true }, null, 2),
    );
  },
};

export interface SeedMemo {
  name: string;
  /** Seconds before now. */
  ago: number;
  note?: string;
  url?: string;
  place?: { label: string; lat: number; lng: number };
  tags?: string[];
  terms?: string[];
  date?: number;
}

export class Sql {
  private constructor(
    private readonly host: Host,
    private readonly db: string,
  ) {}

  static async open(host: Host): Promise<Sql> {
    const conn = (await host.invoke("get_db_connection_string", {}, "capture")).ok as string;
    const db = (await host.invoke("plugin:sql|load", { db: conn }, "capture")).ok as string;
    return new Sql(host, db);
  }

  async run(query: string, values: unknown[] = []): Promise<void> {
    const r = await this.host.invoke("plugin:sql|execute", { db: this.db, query, values }, "capture");
    if ("err" in r) throw new Error(`seed failed: ${JSON.stringify(r.err)}`);
  }

  async rows<T>(query: string, values: unknown[] = []): Promise<T[]> {
    const r = await this.host.invoke("plugin:sql|select", { db: this.db, query, values }, "capture");
    if ("err" in r) throw new Error(`select failed: ${JSON.stringify(r.err)}`);
    return r.ok as T[];
  }
}

/** Inserts tags (by name, with colours) and memos; answers memo ids by name. */
export async function seedMemos(host: Host, memos: SeedMemo[], tagColors: Record<string, string> = {}): Promise<Record<string, string>> {
  const sql = await Sql.open(host);
  const now = Math.floor(Date.now() / 1000);
  const tagIds: Record<string, string> = {};
  for (const [name, color] of Object.entries(tagColors)) {
    tagIds[name] = randomUUID();
    await sql.run("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, ?)", [tagIds[name], name, color]);
  }
  const ids: Record<string, string> = {};
  for (const m of memos) {
    const id = randomUUID();
    ids[m.name] = id;
    await sql.run(
      `INSERT INTO node (id, name, note, url, location_label, location_lat, location_lng, date, search_terms, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      [
        id,
        m.name,
        m.note ?? null,
        m.url ?? null,
        m.place?.label ?? null,
        m.place?.lat ?? null,
        m.place?.lng ?? null,
        m.date ?? null,
        JSON.stringify(m.terms ?? []),
        now - m.ago,
        now - m.ago,
      ],
    );
    for (const tag of m.tags ?? []) await sql.run("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)", [id, tagIds[tag]]);
  }
  return ids;
}

export const MIN = 60;
export const DAY = 86_400;

/** A small workspace: a capture session of four memos a few minutes ago, and older memos. */
export const SAMPLE: SeedMemo[] = [
  { name: "Café de Flore", ago: 2 * MIN, note: "Breakfast spot on Boulevard Saint-Germain.", tags: ["place", "food"], place: { label: "Paris", lat: 48.854, lng: 2.333 } },
  { name: "Crème brûlée recipe", ago: 5 * MIN, note: "Custard, sugar, a torch.", tags: ["food"], url: "https://www.example.com/recipes/creme-brulee" },
  { name: "Zürich trip", ago: 9 * MIN, note: "Train from Basel, lake walk.", tags: ["travel"], date: Math.floor(new Date(2025, 5, 14).getTime() / 1000) },
  { name: "Reading list: distributed systems", ago: 14 * MIN, note: "Papers on consensus and clocks.", terms: ["Lamport"] },
  { name: "Quarterly planning notes", ago: 2 * DAY, note: "Hiring, roadmap, budget." },
  { name: "Jazz records to find", ago: 2 * DAY + 3 * MIN, tags: ["music"], url: "https://www.youtube.com/watch?v=abc" },
  { name: "Old idea", ago: 40 * DAY, note: "Something from a while ago." },
];

export const SAMPLE_TAGS = { place: "#f97316", food: "#10b981", travel: "#3b82f6", music: "#a855f7" };
